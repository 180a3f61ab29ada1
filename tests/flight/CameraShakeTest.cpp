// The thrust shake: bounded noise around the rest pose in x and y only, no
// snap back when it ends, frozen with game time, rest pose taken on enable.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Settings.h"
#include "flight/CameraShake.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

class CameraShakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("shake");
    head = s->CreateObject("Head");
    head->transform().SetLocalPosition(Vec3(1.f, 2.f, 3.f));
    shake = head->AddComponent<CameraShake>();
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }
  Vec3 pos() const { return head->transform().localPosition(); }
  GameObject* head = nullptr;
  CameraShake* shake = nullptr;
};

TEST_F(CameraShakeTest, StaysWithinHalfTheMagnitudeInXAndYAndNeverMovesZ) {
  shake->cameraIsShaking = true;
  float spanX = 0.f;
  Vec3 first{0.f};
  for (int i = 0; i < 600; ++i) {
    Engine::Frame(1.0 / 90);
    if (i == 0) first = pos();
    EXPECT_LE(std::fabs(pos().x - 1.f), 1.f + 1e-5f);
    EXPECT_LE(std::fabs(pos().y - 2.f), 1.f + 1e-5f);
    EXPECT_EQ(pos().z, 3.f);
    spanX = std::max(spanX, std::fabs(pos().x - first.x));
  }
  EXPECT_GT(spanX, 0.1f);  // it does shake
}

TEST_F(CameraShakeTest, LeavesTheViewAtItsLastOffsetWhenItEnds) {
  shake->cameraIsShaking = true;
  testkit::Advance(0.5);
  const Vec3 last = pos();
  shake->cameraIsShaking = false;
  testkit::Advance(0.5);
  EXPECT_EQ(pos(), last);
}

TEST_F(CameraShakeTest, HoldsTheSameOffsetWhileGameTimeStandsStill) {
  shake->cameraIsShaking = true;
  testkit::Advance(0.3);
  Time::SetTimeScale(0.f);
  Engine::Frame(1.0 / 90);
  const Vec3 frozen = pos();
  head->transform().SetLocalPosition(Vec3(0.f));  // it keeps writing, not just leaving it
  testkit::Advance(0.3);
  EXPECT_EQ(pos(), frozen);
}

TEST_F(CameraShakeTest, EnablingWhileDisplacedMakesThatTheRestPose) {
  head->SetActive(false);
  head->transform().SetLocalPosition(Vec3(-5.f, 0.f, 7.f));
  head->SetActive(true);
  EXPECT_EQ(shake->originalPos, Vec3(-5.f, 0.f, 7.f));
  shake->cameraIsShaking = true;
  testkit::Advance(0.2);
  EXPECT_LE(std::fabs(pos().x + 5.f), 1.f + 1e-5f);
  EXPECT_EQ(pos().z, 7.f);
}

}  // namespace
}  // namespace gf

namespace gf {
namespace {

TEST_F(CameraShakeTest, HoldsStillWhenThePlayerTurnedShakingOff) {
  Settings::OpenInMemory();
  Settings::Change("cameraShake", 0.f);
  shake->cameraIsShaking = true;
  testkit::Advance(0.5);
  EXPECT_EQ(pos(), Vec3(1.f, 2.f, 3.f));
  Settings::OpenInMemory();
  testkit::Advance(0.13);  // off the noise's lattice, where it reads exactly the rest pose
  EXPECT_NE(pos(), Vec3(1.f, 2.f, 3.f));
}

}  // namespace
}  // namespace gf
