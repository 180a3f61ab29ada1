// Gravity wells: only an exactly "Player"-tagged collider is taken as the
// ship; the pull is a spring toward the well's world centre, measured from
// whichever collider stays; the ship's body is kept after it leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Scene.h"
#include "engine/physics/Physics.h"
#include "flight/GravitationalPull.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

const Vec3 kWellCentre(50.f, 10.f, -20.f);

class GravitationalPullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("well");
    GameObject* cluster = s->CreateObject("Cluster");  // the centre is a world position
    cluster->transform().SetLocalPosition(kWellCentre - Vec3(0.f, 0.f, 5.f));
    GameObject* w = s->CreateObject("Well", cluster);
    w->transform().SetLocalPosition(Vec3(0.f, 0.f, 5.f));
    auto* volume = w->AddComponent<SphereCollider>();
    volume->isTrigger = true;
    volume->radius = 30.f;
    well = w->AddComponent<GravitationalPull>();
    well->gravity = 4.f;

    GameObject* ship = s->CreateObject("Ship");
    ship->tag = "Player";
    shipCollider = ship->AddComponent<SphereCollider>();
    shipBody = ship->AddComponent<Rigidbody>();
    GameObject* rock = s->CreateObject("Rock");
    rockCollider = rock->AddComponent<SphereCollider>();
    rock->AddComponent<Rigidbody>();
    GameObject* decoy = s->CreateObject("Decoy");  // tagged like the ship, but no body
    decoy->tag = "Player";
    decoyCollider = decoy->AddComponent<SphereCollider>();
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }

  Transform& ship() const { return shipCollider->transform(); }

  GravitationalPull* well = nullptr;
  SphereCollider* shipCollider = nullptr;
  SphereCollider* rockCollider = nullptr;
  SphereCollider* decoyCollider = nullptr;
  Rigidbody* shipBody = nullptr;
};

TEST_F(GravitationalPullTest, OnlyAnExactPlayerTagTakesTheShipsBody) {
  struct Case {
    const char* tag;
    bool taken;
  } const cases[] = {{"Player", true}, {"player", false}, {"PLAYER", false}, {"Player ", false}, {"Untagged", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    well->playerRigidbody = nullptr;
    well->isPulling = false;
    shipCollider->gameObject().tag = c.tag;
    well->OnTriggerEnter(*shipCollider);
    EXPECT_EQ(well->playerRigidbody, c.taken ? shipBody : nullptr);
    EXPECT_EQ(well->isPulling, c.taken);
  }
}

TEST_F(GravitationalPullTest, NothingIsPulledBeforeTheShipHasEntered) {
  ship().SetPosition(kWellCentre + Vec3(3.f, 0.f, 0.f));
  well->OnTriggerStay(*shipCollider);
  well->OnTriggerStay(*rockCollider);
  EXPECT_EQ(well->directionVector, Vec3(0.f));
  EXPECT_EQ(well->playerRigidbody, nullptr);
}

TEST_F(GravitationalPullTest, OffsetIsZeroAtTheCentreAndDoublesWithTheDistance) {
  well->OnTriggerEnter(*shipCollider);
  const Vec3 away(1.f, -2.f, 2.f);
  struct Case {
    float scale;
  } const cases[] = {{0.f}, {1.f}, {2.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    ship().SetPosition(kWellCentre + away * c.scale);
    well->OnTriggerStay(*shipCollider);
    EXPECT_NEAR(glm::length(well->directionVector - (-away * c.scale)), 0.f, 1e-4f);
  }
}

TEST_F(GravitationalPullTest, AnyLeavingColliderEndsPullingButTheBodyIsKept) {
  well->OnTriggerEnter(*shipCollider);
  well->OnTriggerExit(*rockCollider);
  EXPECT_FALSE(well->isPulling);
  EXPECT_EQ(well->playerRigidbody, shipBody);
  // A staying collider other than the ship still drives the remembered body.
  rockCollider->transform().SetPosition(kWellCentre + Vec3(0.f, 5.f, 0.f));
  well->OnTriggerStay(*rockCollider);
  EXPECT_EQ(well->directionVector, Vec3(0.f, -5.f, 0.f));
  well->OnTriggerEnter(*shipCollider);
  EXPECT_TRUE(well->isPulling);
}

TEST_F(GravitationalPullTest, APlayerWithoutABodyLeavesNothingToPull) {
  well->OnTriggerEnter(*decoyCollider);
  EXPECT_EQ(well->playerRigidbody, nullptr);
  well->OnTriggerStay(*decoyCollider);
  EXPECT_EQ(well->directionVector, Vec3(0.f));
}

// Through the physics backend: trigger events from real overlaps, the force
// integrated by the step.
TEST(GravitationalPullPhysics, AWellPullsTheShipTowardItsCentreAndLetsARockBe) {
  auto s = std::make_unique<Scene>("well-physics");
  GameObject* w = s->CreateObject("Well");
  w->transform().SetLocalPosition(Vec3(0.f, 0.f, 20.f));
  auto* volume = w->AddComponent<SphereCollider>();
  volume->isTrigger = true;
  volume->radius = 10.f;
  auto* well = w->AddComponent<GravitationalPull>();
  well->gravity = 3.f;
  GameObject* ship = s->CreateObject("Ship");
  ship->tag = "Player";
  ship->transform().SetLocalPosition(Vec3(4.f, 0.f, 20.f));
  ship->AddComponent<SphereCollider>()->radius = 0.5f;
  auto* body = ship->AddComponent<Rigidbody>();
  body->mass = 2.f;
  GameObject* far = s->CreateObject("Far");
  far->tag = "Player";
  far->transform().SetLocalPosition(Vec3(0.f, 0.f, -20.f));
  far->AddComponent<SphereCollider>();
  auto* farBody = far->AddComponent<Rigidbody>();
  testkit::Run(std::move(s));

  int steps = 0;
  while (steps < 12) {
    Engine::Frame(1.0 / 60);
    steps += static_cast<int>(Engine::fixedStepsThisFrame());
  }
  EXPECT_EQ(well->playerRigidbody, body);
  const Vec3 v = body->velocity();
  EXPECT_GT(glm::dot(glm::normalize(v), Vec3(-1.f, 0.f, 0.f)), 0.999f) << "toward the centre";
  // gravity * distance / mass per second of pull, no step factor of its own.
  // Trigger events trail the step that found them, and the ship closes in a
  // little, so a few steps' worth are missing; a doubled or step-scaled
  // force would be far outside.
  const float perStep = 3.f * 4.f / 2.f * Time::fixedDeltaTime();
  EXPECT_LE(glm::length(v), perStep * steps * 1.001f);
  EXPECT_GE(glm::length(v), perStep * (steps - 4) * 0.95f);
  EXPECT_EQ(farBody->velocity(), Vec3(0.f));
  testkit::Stop();
}

}  // namespace
}  // namespace gf
