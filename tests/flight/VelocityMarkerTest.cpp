// The velocity marker: forward along the ship's velocity with its up as near
// world up as it gets, in world space under a turned parent; left alone at
// rest; and pitched over from its heading, not snapped in roll, when the
// ship goes straight up or down.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Scene.h"
#include "engine/physics/Physics.h"
#include "flight/VelocityMarker.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

float Gap(Vec3 a, Vec3 b) { return glm::length(a - b); }

class VelocityMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("marker");
    GameObject* ship = s->CreateObject("Ship");
    body = ship->AddComponent<Rigidbody>();
    // Turned, so only a world rotation points the marker right.
    GameObject* parent = s->CreateObject("VelocityMarkerParent", ship);
    parent->transform().SetLocalRotation(math::Euler(10.f, 70.f, -30.f));
    GameObject* arrow = s->CreateObject("Marker", parent);
    marker = &arrow->transform();
    auto* m = ship->AddComponent<VelocityMarker>();
    m->velocityMarkerParent = marker;
    m->playerRigidbody = body;
    component = m;
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }

  void PointAt(Vec3 v) {
    body->SetVelocity(v);
    component->Update();
  }

  Rigidbody* body = nullptr;
  Transform* marker = nullptr;
  VelocityMarker* component = nullptr;
};

TEST_F(VelocityMarkerTest, PointsAlongTheVelocityWithItsUpNearestWorldUp) {
  const Vec3 cases[] = {{0.f, 0.f, 5.f},   {3.f, 0.f, 0.f},  {-1.f, 1.f, 0.f},
                        {0.f, -2.f, -2.f}, {2.f, 7.f, -1.f}, {0.001f, 0.f, 0.f}};
  for (const Vec3& v : cases) {
    SCOPED_TRACE(testing::Message() << v.x << ", " << v.y << ", " << v.z);
    PointAt(v);
    EXPECT_LT(Gap(marker->forward(), glm::normalize(v)), 1e-5f);
    EXPECT_NEAR(marker->right().y, 0.f, 1e-5f) << "no roll away from world up";
    EXPECT_GT(marker->up().y, 0.f);
  }
  PointAt(Vec3(0.f, 0.f, 5.f));
  EXPECT_NEAR(std::fabs(glm::dot(marker->rotation(), math::Identity())), 1.f, 1e-6f);
}

TEST_F(VelocityMarkerTest, AtRestTheMarkerKeepsPointingWhereItLastPointed) {
  PointAt(Vec3(1.f, 2.f, 3.f));
  const Quat last = marker->rotation();
  for (const Vec3& v : {Vec3(0.f), Vec3(1e-6f, 0.f, 0.f), Vec3(0.f, -5e-6f, 5e-6f)}) {
    PointAt(v);
    EXPECT_EQ(marker->rotation(), last);
  }
  PointAt(Vec3(0.f, 0.f, 1.2e-5f));  // just past the threshold: moving again
  EXPECT_LT(Gap(marker->forward(), math::Forward()), 1e-5f);
}

TEST_F(VelocityMarkerTest, StraightUpOrDownPitchesOverFromTheCurrentHeading) {
  struct Case {
    const char* name;
    Vec3 heading, velocity;
  } const cases[] = {
      {"up from +X", {1.f, 0.f, 0.f}, {0.f, 4.f, 0.f}},
      {"down from +X", {1.f, 0.f, 0.f}, {0.f, -4.f, 0.f}},
      {"up from -Z, climbing", {0.f, 0.5f, -1.f}, {0.f, 9.f, 0.f}},
      {"down from a diagonal", {1.f, 0.f, 1.f}, {0.f, -1.f, 0.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointAt(c.heading);
    // The rotation a velocity a hair off vertical, toward the heading, gives:
    // what the marker converges on while the ship turns to vertical.
    const Vec3 h = glm::normalize(Vec3(c.heading.x, 0.f, c.heading.z));
    const Quat limit = math::LookRotation(glm::normalize(c.velocity) + h * 1e-3f);
    PointAt(c.velocity);
    EXPECT_LT(Gap(marker->forward(), glm::normalize(c.velocity)), 1e-5f);
    EXPECT_LT(Gap(marker->up(), limit * math::Up()), 2e-3f) << "the roll continues the approach";
  }
}

TEST_F(VelocityMarkerTest, AMarkerAlreadyVerticalKeepsItsRoll) {
  marker->SetRotation(math::LookRotation(Vec3(0.f, 1.f, 0.f), Vec3(1.f, 0.f, 1.f)));
  const Vec3 up = marker->up();
  PointAt(Vec3(0.f, 3.f, 0.f));
  EXPECT_LT(Gap(marker->up(), up), 1e-5f);
  PointAt(Vec3(0.f, -3.f, 0.f));
  EXPECT_LT(Gap(marker->forward(), Vec3(0.f, -1.f, 0.f)), 1e-5f);
  EXPECT_LT(Gap(marker->up(), up), 1e-5f) << "flipped over end to end, no spin";
}

TEST_F(VelocityMarkerTest, RunsEachFrame) {
  body->SetVelocity(Vec3(-2.f, 0.f, 0.f));
  Engine::Frame(1.0 / 90);
  EXPECT_LT(Gap(marker->forward(), Vec3(-1.f, 0.f, 0.f)), 1e-3f);
}

}  // namespace
}  // namespace gf
