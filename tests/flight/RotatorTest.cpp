// The fixed-rate spin: about the object's own axes, by scaled frame time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Scene.h"
#include "engine/Time.h"
#include "flight/Rotator.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

class RotatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("spin");
    GameObject* o = s->CreateObject("Rock");
    // Tilted, so a spin about world y would differ from one about its own y.
    o->transform().SetLocalRotation(tilt);
    rotator = o->AddComponent<Rotator>();
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }
  Quat rotation() const { return rotator->transform().localRotation(); }

  const Quat tilt = math::Euler(30.f, 0.f, 20.f);
  Rotator* rotator = nullptr;
};

TEST_F(RotatorTest, QuarterTurnAboutItsOwnYAxisPerSecond) {
  rotator->rotationSpeed = Vec3(0.f, 90.f, 0.f);
  testkit::Advance(1.0, 1.0 / 50.0);
  const Quat want = tilt * math::AngleAxis(90.f, math::Up());
  EXPECT_NEAR(std::fabs(glm::dot(rotation(), want)), 1.f, 1e-5f);
  // Its own y axis has not moved.
  EXPECT_NEAR(glm::length(rotation() * math::Up() - tilt * math::Up()), 0.f, 1e-4f);
}

TEST_F(RotatorTest, StandsStillWhilePaused) {
  rotator->rotationSpeed = Vec3(10.f, 40.f, -25.f);
  testkit::Advance(0.2);
  Time::SetTimeScale(0.f);
  const Quat held = rotation();
  testkit::Advance(0.5);
  EXPECT_EQ(rotation(), held);
}

}  // namespace
}  // namespace gf
