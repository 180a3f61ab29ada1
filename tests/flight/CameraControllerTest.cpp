// The thrust controller: when thrust is armed, the force it adds each step,
// the engine pitch ramp and the shake switch, the hand-over of collectibles
// and the finish moves.
#include <gtest/gtest.h>

#include "EventAccess.h"

#include <cmath>

#include "engine/Time.h"
#include "engine/physics/Physics.h"
#include "game/LevelRig.h"

namespace gf {
namespace {

using testkit::LevelRig;

class CameraControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { GameManager::gameState() = 0; }
  void TearDown() override { GameManager::gameState() = 0; }
};

struct ThrustCase {
  const char* name;
  Vec3 velocity;
  float power;
  float scalar;
  Vec3 negativeSpeed;  // with negativeSpeedMultiplier 20
};

// The view looks along +Z; the multiplier is 20.
const ThrustCase kThrust[] = {
    {"AlongTheView", {0.f, 0.f, 5.f}, 2.f, 1.f, {0.f, 0.f, 0.f}},
    {"AlongTheViewAnyPower", {0.f, 0.f, 5.f}, 3.7f, 1.f, {0.f, 0.f, 0.f}},
    {"AcrossTheView", {4.f, 0.f, 0.f}, 2.f, 2.25f, {-40.f, 0.f, 0.f}},
    // d = -0.8: (1.5 + 0.4)^2, and 1.8 * 0.5 * 20 times -V.
    {"BackAndDown", {0.f, -3.f, -4.f}, 2.f, 3.61f, {0.f, 54.f, 72.f}},
    {"StraightBackwards", {0.f, 0.f, -2.f}, 2.f, 4.f, {0.f, 0.f, 40.f}},
    {"AtRest", {0.f, 0.f, 0.f}, 2.f, 2.25f, {0.f, 0.f, 0.f}},
    {"BelowTheRestThreshold", {0.f, 0.f, 5e-6f}, 2.f, 2.25f, {0.f, 0.f, -5e-5f}},
    {"PowerZeroBackwards", {0.f, 0.f, -2.f}, 0.f, 1.f, {0.f, 0.f, 40.f}},
    {"PowerZeroAtRest", {0.f, 0.f, 0.f}, 0.f, 1.f, {0.f, 0.f, 0.f}},
};

TEST_F(CameraControllerTest, ThrustScalesWithDeviationFromTheViewAndBrakesTheDrift) {
  for (const ThrustCase& c : kThrust) {
    SCOPED_TRACE(c.name);
    LevelRig rig;
    rig.controller->thrustPower = c.power;
    rig.controller->negativeSpeedMultiplier = 20.f;
    rig.controller->thrust = 400.f;
    Engine::Frame(1.0 / 90);  // starts
    rig.body->SetVelocity(c.velocity);
    rig.controller->thrusting = true;

    while (Engine::fixedStepsThisFrame() == 0) Engine::Frame(1.0 / 90);  // exactly one step taken
    ASSERT_EQ(Engine::fixedStepsThisFrame(), 1);
    EXPECT_NEAR(rig.controller->thrustScalar, c.scalar, 1e-5f);
    EXPECT_NEAR(rig.controller->totalThrust, 400.f * c.scalar, 1e-3f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rig.controller->negativeSpeed[k], c.negativeSpeed[k], 1e-4f) << k;

    // One step of a continuous force: dv = (F * total + negative) * dt * dt / mass.
    const float dt = Time::fixedDeltaTime();
    const Vec3 force = (Vec3(0.f, 0.f, 1.f) * rig.controller->totalThrust + rig.controller->negativeSpeed) * dt;
    const Vec3 dv = rig.body->velocity() - c.velocity;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(dv[k], force[k] * dt / rig.body->mass, 1e-3f) << k;
  }
}

TEST_F(CameraControllerTest, TheForceIsProportionalToTheStepLength) {
  float dvs[2];
  const double steps[2] = {0.02, 0.01};
  for (int i = 0; i < 2; ++i) {
    LevelRig rig;
    Engine::Frame(1.0 / 90);
    rig.controller->thrusting = true;
    rig.body->SetVelocity(Vec3(0.f));
    Time::BeginFrame(steps[i]);  // outside a fixed step deltaTime is the frame's
    Time::AdvanceScaled();
    rig.controller->FixedUpdate();
    Physics::Step(0.02f);
    dvs[i] = rig.body->velocity().z;
  }
  EXPECT_GT(dvs[0], 0.f);
  EXPECT_NEAR(dvs[1], dvs[0] * 0.5f, 1e-5f);
}

TEST_F(CameraControllerTest, OnlyAPressMadeDuringPlayArmsThrust) {
  LevelRig rig;
  Engine::Frame(1.0 / 90);
  test::Raise(rig.input->OnDown);  // e.g. the press that fills the start bar
  GameManager::gameState() = 1;
  testkit::Advance(0.2);
  EXPECT_FALSE(rig.controller->thrusting);
  EXPECT_EQ(rig.body->velocity(), Vec3(0.f));

  test::Raise(rig.input->OnDown);
  EXPECT_TRUE(rig.controller->thrusting);
  testkit::Advance(0.2);
  EXPECT_GT(rig.body->velocity().z, 0.f);

  GameManager::gameState() = 2;  // leaving play does not end a held thrust
  testkit::Advance(0.05);
  EXPECT_TRUE(rig.controller->thrusting);
  test::Raise(rig.input->OnUp);  // a release in any state does
  EXPECT_FALSE(rig.controller->thrusting);
  const Vec3 v = rig.body->velocity();
  testkit::Advance(0.2);
  EXPECT_EQ(rig.body->velocity(), v);  // drifts
}

TEST_F(CameraControllerTest, StopMovingHaltsTheShipAndSilencesTheEngine) {
  LevelRig rig;
  Engine::Frame(1.0 / 90);
  rig.controller->StartMoving();
  EXPECT_TRUE(rig.engineSound->isPlaying());
  EXPECT_FALSE(rig.controller->thrusting);  // starting the sound arms nothing
  GameManager::gameState() = 1;
  test::Raise(rig.input->OnDown);
  testkit::Advance(0.3);
  rig.controller->StopMoving();
  EXPECT_FALSE(rig.controller->thrusting);
  EXPECT_EQ(rig.body->velocity(), Vec3(0.f));
  EXPECT_FALSE(rig.engineSound->isPlaying());
  test::Raise(rig.input->OnUp);
  testkit::Advance(0.1);
  EXPECT_EQ(rig.body->velocity(), Vec3(0.f));
}

TEST_F(CameraControllerTest, EnginePitchRampsToItsTargetWithoutOvershootAndFreezesWhilePaused) {
  LevelRig rig;  // minimum 0.8, maximum 1.6
  rig.engineSound->pitch = 0.8f;
  Engine::Frame(0.05);
  rig.controller->thrusting = true;
  Engine::Frame(0.05);
  EXPECT_NEAR(rig.engineSound->pitch, 0.85f, 1e-5f);  // up at 1 a second
  EXPECT_TRUE(rig.shake->cameraIsShaking);
  testkit::Advance(1.0, 0.05);
  EXPECT_EQ(rig.engineSound->pitch, 1.6f);  // exactly, and it stays there
  Engine::Frame(0.05);
  EXPECT_EQ(rig.engineSound->pitch, 1.6f);

  Time::SetTimeScale(0.f);
  rig.controller->thrusting = false;
  testkit::Advance(0.5, 0.05);
  EXPECT_EQ(rig.engineSound->pitch, 1.6f);
  EXPECT_FALSE(rig.shake->cameraIsShaking);  // the flag still follows thrust
  Time::SetTimeScale(1.f);

  Engine::Frame(0.05);
  EXPECT_NEAR(rig.engineSound->pitch, 1.5f, 1e-5f);  // down at 2 a second
  testkit::Advance(1.0, 0.05);
  EXPECT_EQ(rig.engineSound->pitch, 0.8f);
}

TEST_F(CameraControllerTest, HandsCollectiblesTheirHitAndIgnoresOtherTriggers) {
  LevelRig rig;
  rig.gm->StartLevel(1);
  Engine::Frame(1.0 / 90);
  auto* well = rig.player->scene().CreateObject("Well")->AddComponent<SphereCollider>();
  well->isTrigger = true;
  rig.controller->OnTriggerEnter(*well);
  EXPECT_EQ(rig.gm->objectsCollected, 0);

  rig.Touch(rig.pickups[1]);
  EXPECT_EQ(rig.gm->objectsCollected, 1);
  EXPECT_FALSE(rig.pickups[1]->gameObject().activeSelf());
}

TEST_F(CameraControllerTest, MoveToFinishPerspectiveTakesTheViewpointsWorldPose) {
  LevelRig rig;
  rig.player->transform().SetLocalPosition(Vec3(9.f, 9.f, 9.f));
  rig.controller->MoveToFinishPerspective();
  EXPECT_EQ(rig.player->transform().position(), rig.finishView->transform().position());
  EXPECT_EQ(rig.player->transform().rotation(), rig.finishView->transform().rotation());
}

}  // namespace
}  // namespace gf
