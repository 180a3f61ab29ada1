// Rigid bodies, trigger events and raycasts, on scenes built in code and
// stepped directly.
#include "engine/physics/Physics.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/scene/SceneLoader.h"

namespace gf {
namespace {

std::vector<std::string> g_events;

void SetX(GameObject* o, float x) {
  Vec3 p = o->transform().localPosition();
  p.x = x;
  o->transform().SetLocalPosition(p);
}

// Writes "<self> <event> <other>" for every trigger call it gets; the
// optional hooks run after the call is logged.
struct TriggerLog : Component {
  std::function<void(Collider&)> onEnter, onStay;
  void OnTriggerEnter(Collider& other) override {
    g_events.push_back(gameObject().name + " enter " + other.gameObject().name);
    if (onEnter) onEnter(other);
  }
  void OnTriggerStay(Collider& other) override {
    g_events.push_back(gameObject().name + " stay " + other.gameObject().name);
    if (onStay) onStay(other);
  }
  void OnTriggerExit(Collider& other) override {
    g_events.push_back(gameObject().name + " exit " + other.gameObject().name);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    Physics::Reset();
    scene = std::make_unique<Scene>("physics");
  }
  void TearDown() override {
    scene.reset();
    Physics::Reset();
  }

  GameObject* Sphere(const std::string& name, Vec3 pos, float radius, bool trigger, GameObject* parent = nullptr) {
    GameObject* o = scene->CreateObject(name, parent);
    o->transform().SetLocalPosition(pos);
    auto* c = o->AddComponent<SphereCollider>();
    c->radius = radius;
    c->isTrigger = trigger;
    return o;
  }
  GameObject* Box(const std::string& name, Vec3 pos, Vec3 size, bool trigger) {
    GameObject* o = scene->CreateObject(name);
    o->transform().SetLocalPosition(pos);
    auto* c = o->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return o;
  }
  static Rigidbody* Body(GameObject* o, bool kinematic = false) {
    auto* rb = o->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    return rb;
  }
  static void Log(GameObject* o) { o->AddComponent<TriggerLog>(); }
  static std::vector<std::string> Take() { return std::exchange(g_events, {}); }
  using Events = std::vector<std::string>;

  std::unique_ptr<Scene> scene;
};

// ---- forces and velocities -----------------------------------------------------------

TEST_F(PhysicsTest, ConstantForceGivesForceOverMassTimesTime) {
  struct Case {
    float force, mass;
    int steps;
    float dt;
  } cases[] = {{10.f, 2.f, 50, 0.02f}, {3.f, 0.5f, 100, 0.01f}, {-7.f, 7.f, 25, 0.04f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "F=" << c.force << " m=" << c.mass << " dt=" << c.dt);
    scene = std::make_unique<Scene>("force");
    GameObject* ship = Sphere("Ship", Vec3(0.f), 0.5f, false);
    Rigidbody* rb = Body(ship);
    rb->mass = c.mass;
    scene->Activate();
    for (int i = 0; i < c.steps; ++i) {
      rb->AddForce(Vec3(c.force, 0.f, 0.f));
      Physics::Step(c.dt);
    }
    const float expected = c.force / c.mass * c.steps * c.dt;
    EXPECT_NEAR(rb->velocity().x, expected, 1e-5f * std::max(1.f, std::fabs(expected)));
    EXPECT_EQ(rb->velocity().y, 0.f);

    // Forces do not carry over: the next step coasts.
    const Vec3 v = rb->velocity();
    const float x = ship->transform().position().x;
    Physics::Step(c.dt);
    EXPECT_EQ(rb->velocity(), v);
    EXPECT_NEAR(ship->transform().position().x, x + v.x * c.dt, 1e-5f);
  }
}

// Pushes its body in FixedUpdate, the way the thrust controller does.
struct Thruster : Component {
  Rigidbody* body = nullptr;
  Vec3 force{0.f};
  void FixedUpdate() override { body->AddForce(force); }
};

TEST_F(PhysicsTest, TheFrameLoopIntegratesAFixedUpdateForceOncePerStep) {
  // Uneven frames: 0.5 s of 0.03 s frames and 0.5 s of 0.01 s ones still
  // give 50 fixed steps, whatever the number of frames.
  SceneManager::SetLoader([](const std::string&, std::string&) {
    auto s = std::make_unique<Scene>("thrust");
    GameObject* ship = s->CreateObject("Ship");
    ship->AddComponent<SphereCollider>();
    auto* rb = ship->AddComponent<Rigidbody>();
    rb->mass = 2.f;
    auto* t = ship->AddComponent<Thruster>();
    t->body = rb;
    t->force = Vec3(0.f, 0.f, 10.f);
    return s;
  });
  std::string error;
  ASSERT_TRUE(SceneManager::LoadNow("thrust", error)) << error;
  Time::Reset();
  Rigidbody* rb = SceneManager::current()->FindPath("/Ship")->GetComponent<Rigidbody>();
  int steps = 0;
  for (double t = 0; t < 0.5 - 1e-9; t += 0.03) {
    Engine::Frame(0.03);
    steps += static_cast<int>(Engine::fixedStepsThisFrame());
  }
  while (steps < 50) {
    Engine::Frame(0.01);
    steps += static_cast<int>(Engine::fixedStepsThisFrame());
  }
  EXPECT_EQ(steps, 50);
  EXPECT_NEAR(rb->velocity().z, 5.f, 1e-4f);
  SceneManager::Unload();
  SceneManager::SetLoader(nullptr);
}

// A scene file alone drives a body: an initial velocity and a constant force,
// whichever of collider and body the object lists first.
TEST_F(PhysicsTest, ASceneFileGivesABodyItsInitialVelocityAndAConstantForce) {
  const std::string text = R"({"name": "drive", "objects": [
    {"name": "ColliderFirst", "components": [
      {"type": "SphereCollider", "radius": 0.5},
      {"type": "Rigidbody", "mass": 2, "initialVelocity": [1, 0, 0]},
      {"type": "ConstantForce", "force": [0, 0, 10]}]},
    {"name": "BodyFirst", "position": [0, 50, 0], "components": [
      {"type": "Rigidbody", "mass": 2, "initialVelocity": [1, 0, 0]},
      {"type": "SphereCollider", "radius": 0.5},
      {"type": "ConstantForce", "force": [0, 0, 10]}]}]})";
  std::string error;
  std::unique_ptr<Scene> loaded = SceneLoader::LoadText(text, "drive.json", error);
  ASSERT_TRUE(loaded) << error;
  Time::Reset();
  SceneManager::Adopt(std::move(loaded));
  for (const char* path : {"/ColliderFirst", "/BodyFirst"})
    EXPECT_EQ(SceneManager::current()->FindPath(path)->GetComponent<Rigidbody>()->velocity(), Vec3(1.f, 0.f, 0.f))
        << path;
  int steps = 0;
  while (steps < 50) {
    Engine::Frame(1.0 / 90);
    steps += static_cast<int>(Engine::fixedStepsThisFrame());
  }
  for (const char* path : {"/ColliderFirst", "/BodyFirst"}) {
    SCOPED_TRACE(path);
    const Vec3 v = SceneManager::current()->FindPath(path)->GetComponent<Rigidbody>()->velocity();
    EXPECT_EQ(v.x, 1.f);
    EXPECT_NEAR(v.z, 10.f / 2.f * 50 * 0.02f, 1e-4f);
  }
  SceneManager::Unload();

  // Without a body to push the scene is refused, naming the component.
  EXPECT_FALSE(SceneLoader::LoadText(R"({"objects": [{"name": "Lone", "components": [{"type": "ConstantForce"}]}]})",
                                     "lone.json", error));
  EXPECT_EQ(error,
            "lone.json: /objects/0/components/0: expected a Rigidbody on the same object for ConstantForce to push");
}

TEST_F(PhysicsTest, VelocitySetBeforeEnableIsKeptAndKinematicIgnoresForce) {
  GameObject* a = Sphere("A", Vec3(0.f), 0.5f, false);
  Rigidbody* free = Body(a);
  free->SetVelocity(Vec3(0.f, 0.f, 2.f));
  GameObject* k = Sphere("K", Vec3(10.f, 0.f, 0.f), 0.5f, false);
  Rigidbody* kin = Body(k, true);
  scene->Activate();
  kin->AddForce(Vec3(100.f, 0.f, 0.f));
  for (int i = 0; i < 50; ++i) Physics::Step(0.02f);
  EXPECT_NEAR(a->transform().position().z, 2.f, 1e-4f);
  EXPECT_EQ(k->transform().position(), Vec3(10.f, 0.f, 0.f));
}

TEST_F(PhysicsTest, FreezeRotationKeepsTheTransformRotation) {
  for (bool frozen : {true, false}) {
    SCOPED_TRACE(frozen ? "frozen" : "free");
    scene = std::make_unique<Scene>("spin");
    GameObject* o = Box("Spinner", Vec3(0.f), Vec3(1.f), false);
    Rigidbody* rb = Body(o);
    rb->freezeRotation = frozen;
    scene->Activate();
    rb->SetAngularVelocity(Vec3(0.f, 1.f, 0.f));  // one radian a second about +Y
    for (int i = 0; i < 50; ++i) Physics::Step(0.02f);
    const float angle = glm::degrees(glm::angle(o->transform().rotation()));
    EXPECT_NEAR(angle, frozen ? 0.f : glm::degrees(1.f), 0.05f);
  }
}

TEST_F(PhysicsTest, TransformMovesReachBulletForKinematicAndTeleportedBodies) {
  // A kinematic paddle driven by its transform shoves a resting ball; a
  // dynamic body moved by game code continues from where it was put.
  GameObject* paddle = Box("Paddle", Vec3(-2.f, 0.f, 0.f), Vec3(1.f), false);
  Body(paddle, true);
  GameObject* ball = Sphere("Ball", Vec3(0.f), 0.5f, false);
  Rigidbody* ballBody = Body(ball);
  GameObject* drifter = Sphere("Drifter", Vec3(0.f, 50.f, 0.f), 0.5f, false);
  Rigidbody* drift = Body(drifter);
  drift->SetVelocity(Vec3(1.f, 0.f, 0.f));
  scene->Activate();
  for (int i = 0; i < 100; ++i) {
    paddle->transform().SetLocalPosition(paddle->transform().localPosition() + Vec3(0.05f, 0.f, 0.f));  // 2.5 m/s
    Physics::Step(0.02f);
  }
  EXPECT_GT(ballBody->velocity().x, 1.f);
  EXPECT_GT(ball->transform().position().x, paddle->transform().position().x + 0.9f);

  drifter->transform().SetPosition(Vec3(100.f, 50.f, 0.f));
  Physics::Step(0.02f);
  EXPECT_NEAR(drifter->transform().position().x, 100.02f, 1e-3f);
  EXPECT_EQ(drift->velocity(), Vec3(1.f, 0.f, 0.f));
}

TEST_F(PhysicsTest, SolidCollidersStopABodyAndTriggersDoNot) {
  for (bool trigger : {false, true}) {
    SCOPED_TRACE(trigger ? "trigger wall" : "solid wall");
    scene = std::make_unique<Scene>("wall");
    Box("Wall", Vec3(3.f, 0.f, 0.f), Vec3(1.f, 10.f, 10.f), trigger);
    GameObject* ball = Sphere("Ball", Vec3(0.f), 0.5f, false);
    Body(ball)->SetVelocity(Vec3(5.f, 0.f, 0.f));
    scene->Activate();
    for (int i = 0; i < 100; ++i) Physics::Step(0.02f);
    if (trigger)
      EXPECT_GT(ball->transform().position().x, 9.f);
    else
      EXPECT_LT(ball->transform().position().x, 2.05f);
  }
}

TEST_F(PhysicsTest, CollidersBelowABodyRideAlongWithoutTouchingIt) {
  // The player's rig: a body with the ship model below it, which has a solid
  // and a trigger collider of its own (gaze targets) overlapping the body's.
  GameObject* rig = Sphere("Rig", Vec3(0.f), 0.6f, false);
  rig->layer = 3;
  Rigidbody* rb = Body(rig);
  Log(rig);
  GameObject* model = Sphere("Model", Vec3(0.f, -0.5f, 0.5f), 0.35f, false, rig);
  Log(Sphere("Badge", Vec3(0.f), 0.3f, true, model));
  GameObject* well = Sphere("Well", Vec3(0.f, 0.f, 20.f), 2.f, true);
  Log(well);
  scene->Activate();
  rb->SetVelocity(Vec3(0.f, 0.f, 5.f));
  Events seen;
  for (int i = 0; i < 100; ++i) {
    Physics::Step(0.02f);
    for (auto& e : Take()) seen.push_back(e);
  }
  EXPECT_EQ(rb->velocity(), Vec3(0.f, 0.f, 5.f));  // never pushed by its own model
  EXPECT_NEAR(rig->transform().position().z, 10.f, 1e-3f);
  EXPECT_EQ(seen, Events{});

  // The badge triggers other bodies, and rays find the model where the rig
  // has taken it.
  GameObject* probe = Sphere("Probe", Vec3(0.f, -0.5f, 10.5f), 0.1f, false);
  Body(probe, true);
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{"Badge enter Probe"});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray{Vec3(0.f, -0.5f, 0.f), Vec3(0.f, 0.f, 1.f)}, 100.f, hit, ~(1u << 3)));
  EXPECT_EQ(hit.collider->gameObject().name, "Model");
  EXPECT_NEAR(hit.distance, 10.1f + 0.5f - 0.35f, 1e-3f);
}

// ---- triggers --------------------------------------------------------------------------------

struct Boundary {
  const char* name;
  Collider::Kind trigger;
  Vec3 triggerScale;
  float triggerYaw;  // degrees about +Y
  Collider::Kind body;
  float touching;  // centre distance along X at which the two surfaces touch
};

class TriggerBoundaryTest : public PhysicsTest, public ::testing::WithParamInterface<Boundary> {};

// A kinematic probe is walked along X through the trigger; it is inside
// exactly while the true distance is below contact.
TEST_P(TriggerBoundaryTest, EnterStayExitFollowTheExactVolumes) {
  const Boundary& b = GetParam();
  GameObject* volume = scene->CreateObject("Volume");
  volume->transform().SetLocalScale(b.triggerScale);
  volume->transform().SetLocalRotation(math::Euler(0.f, b.triggerYaw, 0.f));
  if (b.trigger == Collider::Kind::Sphere) {
    auto* s = volume->AddComponent<SphereCollider>();
    s->radius = 1.f;
    s->isTrigger = true;
  } else {
    auto* s = volume->AddComponent<BoxCollider>();
    s->size = Vec3(2.f);
    s->isTrigger = true;
  }
  Log(volume);
  GameObject* probe = b.body == Collider::Kind::Sphere ? Sphere("Probe", Vec3(0.f), 0.5f, false)
                                                       : Box("Probe", Vec3(0.f), Vec3(1.f), false);
  Body(probe, true);
  Log(probe);
  scene->Activate();

  const float d = b.touching, e = 1e-3f;
  struct Stop {
    float x;
    Events events;
  } walk[] = {
      {-d - 0.5f, {}},
      {-d - e, {}},
      {-d + e, {"Volume enter Probe", "Probe enter Volume"}},
      {0.f, {"Volume stay Probe", "Probe stay Volume"}},
      {d - e, {"Volume stay Probe", "Probe stay Volume"}},
      {d + e, {"Volume exit Probe", "Probe exit Volume"}},
      {d + 0.5f, {}},
  };
  for (const Stop& s : walk) {
    SCOPED_TRACE(testing::Message() << "x=" << s.x);
    SetX(probe, s.x);
    Physics::Step(0.02f);
    EXPECT_EQ(Take(), s.events);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerBoundaryTest,
    ::testing::Values(
        Boundary{"SphereInSphere", Collider::Kind::Sphere, Vec3(1.f), 0.f, Collider::Kind::Sphere, 1.5f},
        Boundary{"SphereInScaledSphere", Collider::Kind::Sphere, Vec3(1.f, 2.f, 1.f), 0.f, Collider::Kind::Sphere,
                 2.5f},
        Boundary{"SphereInBox", Collider::Kind::Box, Vec3(1.f), 0.f, Collider::Kind::Sphere, 1.5f},
        Boundary{"SphereInTurnedBox", Collider::Kind::Box, Vec3(1.f), 45.f, Collider::Kind::Sphere, 1.41421356f + 0.5f},
        Boundary{"BoxInSphere", Collider::Kind::Sphere, Vec3(1.f), 0.f, Collider::Kind::Box, 1.5f},
        Boundary{"BoxInTurnedBox", Collider::Kind::Box, Vec3(1.f), 45.f, Collider::Kind::Box, 1.41421356f + 0.5f},
        Boundary{"BoxInScaledBox", Collider::Kind::Box, Vec3(3.f, 1.f, 1.f), 0.f, Collider::Kind::Box, 3.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, SurfacesThatOnlyTouchDoNotOverlap) {
  GameObject* volume = Sphere("Volume", Vec3(0.f), 1.f, true);
  Log(volume);
  GameObject* probe = Sphere("Probe", Vec3(1.5f, 0.f, 0.f), 0.5f, false);
  Body(probe, true);
  scene->Activate();
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{});
  SetX(probe, 1.4999f);
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{"Volume enter Probe"});
}

TEST_F(PhysicsTest, AMovingBodyEntersOnTheStepItArrivesNotBeforeOrAfter) {
  // 1 m/s in 0.02 s steps: 0.01 short of contact after the first step,
  // 0.01 inside after the second, 0.01 out again after the 152nd.
  GameObject* volume = Sphere("Volume", Vec3(0.f), 1.f, true);
  Log(volume);
  GameObject* ship = Sphere("Ship", Vec3(-1.53f, 0.f, 0.f), 0.5f, false);
  Body(ship)->SetVelocity(Vec3(1.f, 0.f, 0.f));
  scene->Activate();
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{});
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{"Volume enter Ship"});
  for (int i = 0; i < 149; ++i) Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events(149, "Volume stay Ship"));
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{"Volume exit Ship"});
}

TEST_F(PhysicsTest, StaticCollidersAloneNeverTrigger) {
  Log(Sphere("A", Vec3(0.f), 1.f, true));
  Log(Sphere("B", Vec3(0.5f, 0.f, 0.f), 1.f, true));
  Log(Box("C", Vec3(0.f), Vec3(1.f), false));
  scene->Activate();
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{});
}

TEST_F(PhysicsTest, DeactivatingEitherSideEndsThePairForTheSideStillActive) {
  GameObject* well = Sphere("Well", Vec3(0.f), 2.f, true);
  Log(well);
  GameObject* ship = Sphere("Ship", Vec3(0.f), 0.5f, false);
  Body(ship);
  Log(ship);
  scene->Activate();
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Well enter Ship", "Ship enter Well"}));

  well->SetActive(false);
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{"Ship exit Well"});
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{});

  well->SetActive(true);
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Well enter Ship", "Ship enter Well"}));

  ship->SetActive(false);
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{"Well exit Ship"});

  // Off and on again between two steps is a new visit; the ship's new
  // life hears nothing of the old one.
  ship->SetActive(true);
  Physics::Step(0.02f);
  Take();
  ship->SetActive(false);
  ship->SetActive(true);
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Well exit Ship", "Well enter Ship", "Ship enter Well"}));
}

TEST_F(PhysicsTest, AHandlerMayCollectWhatItEnters) {
  // The ship is created first, so of each pair it hears first; it switches
  // off every pickup it enters, and a switched-off pickup hears nothing.
  GameObject* ship = Sphere("Ship", Vec3(0.f), 0.5f, false);
  Body(ship);
  auto* shipLog = ship->AddComponent<TriggerLog>();
  Log(Sphere("PickupA", Vec3(0.f), 1.f, true));
  Log(Sphere("PickupB", Vec3(0.f), 1.f, true));
  Log(Sphere("Well", Vec3(0.f), 3.f, true));
  shipLog->onEnter = [](Collider& other) {
    if (other.gameObject().name.rfind("Pickup", 0) == 0) other.gameObject().SetActive(false);
  };
  scene->Activate();

  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Ship enter PickupA", "Ship enter PickupB", "Ship enter Well", "Well enter Ship"}));
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Ship exit PickupA", "Ship exit PickupB", "Ship stay Well", "Well stay Ship"}));
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Ship stay Well", "Well stay Ship"}));
}

TEST_F(PhysicsTest, AnObjectSwitchedOffByAHandlerIsNotReportedFurther) {
  // The well is created first, so it hears of the ship before the ship hears
  // of anything; its handler switches both pickups off.
  GameObject* well = Sphere("Well", Vec3(0.f), 3.f, true);
  auto* wellLog = well->AddComponent<TriggerLog>();
  GameObject* a = Sphere("PickupA", Vec3(0.f), 1.f, true);
  Log(a);
  GameObject* b = Sphere("PickupB", Vec3(0.f), 1.f, true);
  Log(b);
  GameObject* ship = Sphere("Ship", Vec3(0.f), 0.5f, false);
  Body(ship);
  Log(ship);
  wellLog->onEnter = [a, b](Collider&) {
    a->SetActive(false);
    b->SetActive(false);
  };
  scene->Activate();
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Well enter Ship", "Ship enter Well"}));
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Well stay Ship", "Ship stay Well"}));
}

TEST_F(PhysicsTest, ASideSwitchedOffWhileDueAStayGivesTheOtherItsExitAtOnce) {
  GameObject* early = Sphere("Early", Vec3(0.f), 3.f, true);
  auto* earlyLog = early->AddComponent<TriggerLog>();
  GameObject* late = Sphere("Late", Vec3(0.f), 3.f, true);
  Log(late);
  GameObject* ship = Sphere("Ship", Vec3(0.f), 0.5f, false);
  Body(ship);
  Log(ship);
  scene->Activate();
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Early enter Ship", "Ship enter Early", "Late enter Ship", "Ship enter Late"}));

  earlyLog->onStay = [late](Collider&) { late->SetActive(false); };
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Early stay Ship", "Ship stay Early", "Ship exit Late"}));
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), (Events{"Early stay Ship", "Ship stay Early"}));
}

TEST_F(PhysicsTest, DispatchFollowsCreationOrderAndRepeatsExactly) {
  // Creation order differs from name order and from position.
  auto run = [this] {
    scene = std::make_unique<Scene>("order");
    Physics::Reset();
    for (const char* n : {"Moon", "Comet", "Star", "Asteroid"}) Log(Sphere(n, Vec3(0.f), 2.f, true));
    GameObject* ship = Sphere("Ship", Vec3(0.f, 0.f, -2.41f), 0.5f, false);
    Body(ship)->SetVelocity(Vec3(0.f, 0.f, 1.f));
    scene->Activate();
    Events all;
    for (int i = 0; i < 300; ++i) {
      Physics::Step(0.02f);
      for (auto& e : Take()) all.push_back(std::to_string(i) + " " + e);
    }
    return all;
  };
  const Events first = run();
  ASSERT_EQ(first.size(), 4u * 246u);  // in from step 0, out at step 245
  EXPECT_EQ(Events(first.begin(), first.begin() + 4),
            (Events{"0 Moon enter Ship", "0 Comet enter Ship", "0 Star enter Ship", "0 Asteroid enter Ship"}));
  EXPECT_EQ(Events(first.end() - 4, first.end()),
            (Events{"245 Moon exit Ship", "245 Comet exit Ship", "245 Star exit Ship", "245 Asteroid exit Ship"}));
  EXPECT_EQ(run(), first);
}

// ---- raycasts ------------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaycastFindsTheNearestColliderOnTheMaskedLayers) {
  // Along +Z from the origin: a bubble around the viewer, a trigger, a
  // sphere, a box, and an inactive sphere nearest of all.
  GameObject* bubble = Sphere("Bubble", Vec3(0.f), 50.f, true);
  bubble->layer = 0;
  GameObject* ghost = Sphere("Ghost", Vec3(0.f, 0.f, 1.f), 0.5f, false);
  ghost->SetActiveSelfNoNotify(false);
  GameObject* trigger = Sphere("Trigger", Vec3(0.f, 0.f, 3.f), 0.5f, true);
  trigger->layer = 8;
  GameObject* sphere = Sphere("Sphere", Vec3(0.f, 0.2f, 5.f), 1.f, false);
  sphere->layer = 0;
  GameObject* box = Box("Box", Vec3(0.f, 0.f, 10.f), Vec3(2.f), false);
  box->layer = 5;
  scene->Activate();

  struct Case {
    const char* name;
    Vec3 direction;
    float maxDistance;
    uint32_t mask;
    const char* hit;
    float distance;
  } cases[] = {
      {"all layers, trigger nearest", {0, 0, 1}, 500.f, Physics::kAllLayers, "Trigger", 2.5f},
      {"direction need not be unit", {0, 0, 7}, 500.f, Physics::kAllLayers, "Trigger", 2.5f},
      {"trigger layer masked out", {0, 0, 1}, 500.f, ~(1u << 8), "Sphere", 5.f - std::sqrt(1.f - 0.04f)},
      {"only layer 5", {0, 0, 1}, 500.f, 1u << 5, "Box", 9.f},
      {"endless ray", {0, 0, 1}, std::numeric_limits<float>::infinity(), 1u << 5, "Box", 9.f},
      {"too short", {0, 0, 1}, 2.4f, Physics::kAllLayers, nullptr, 0.f},
      {"no layers", {0, 0, 1}, 500.f, 0u, nullptr, 0.f},
      {"looking away", {0, 0, -1}, 500.f, Physics::kAllLayers, nullptr, 0.f},
      {"zero direction", {0, 0, 0}, 500.f, Physics::kAllLayers, nullptr, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    const bool any = Physics::Raycast(Ray{Vec3(0.f), c.direction}, c.maxDistance, hit, c.mask);
    ASSERT_EQ(any, c.hit != nullptr);
    if (!any) continue;
    EXPECT_EQ(hit.collider->gameObject().name, c.hit);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    EXPECT_NEAR(hit.point.z, c.distance, 1e-4f);
  }
}

TEST_F(PhysicsTest, RaycastSeesTurnedBoxesAndObjectsMovedSinceTheLastStep) {
  GameObject* box = Box("Panel", Vec3(0.f, 0.f, 10.f), Vec3(2.f, 2.f, 0.2f), false);
  scene->Activate();
  Physics::Step(0.02f);

  // Turned 45 degrees about +Y: the ray meets the slanted face.
  box->transform().SetLocalRotation(math::Euler(0.f, 45.f, 0.f));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray{Vec3(0.f), Vec3(0.f, 0.f, 1.f)}, 100.f, hit));
  EXPECT_NEAR(hit.distance, 10.f - 0.1f * std::sqrt(2.f), 1e-4f);
  EXPECT_NEAR(hit.normal.x, -std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(hit.normal.z, -std::sqrt(0.5f), 1e-4f);

  // Moved aside with no step since (a paused game): the ray misses it.
  SetX(box, 5.f);
  EXPECT_FALSE(Physics::Raycast(Ray{Vec3(0.f), Vec3(0.f, 0.f, 1.f)}, 100.f, hit));
  box->SetActive(false);
  SetX(box, 0.f);
  EXPECT_FALSE(Physics::Raycast(Ray{Vec3(0.f), Vec3(0.f, 0.f, 1.f)}, 100.f, hit));
}

// Static colliders are refreshed only when a transform says it changed: every
// way a pose can change must reach the collider, whether it is the collider's
// own object, an ancestor, a new parent or a second collider on the object.
TEST_F(PhysicsTest, EveryKindOfMoveReachesTheTriggersAndTheRay) {
  struct Case {
    const char* name;
    std::function<void(GameObject* carrier, GameObject* target, GameObject* elsewhere)> move;
  } const cases[] = {
      {"its own position",
       [](GameObject*, GameObject* t, GameObject*) { t->transform().SetPosition(Vec3(0.f, 0.f, 10.f)); }},
      {"its own scale", [](GameObject*, GameObject* t, GameObject*) { t->transform().SetLocalScale(Vec3(7.f)); }},
      {"its parent's position",
       [](GameObject* c, GameObject*, GameObject*) { c->transform().SetLocalPosition(Vec3(-5.f, 0.f, 10.f)); }},
      {"its parent's turn",
       [](GameObject* c, GameObject*, GameObject*) { c->transform().SetLocalRotation(math::Euler(0.f, -90.f, 0.f)); }},
      {"a new parent", [](GameObject*, GameObject* t, GameObject* e) { t->SetParent(e); }},
      {"a turn of its own, off its centre",
       [](GameObject*, GameObject* t, GameObject*) { t->transform().SetLocalRotation(math::Euler(0.f, -90.f, 0.f)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_events.clear();
    scene = std::make_unique<Scene>("moves");
    // The carrier at (0,0,5) holds the target 5 to its right, so (5,0,5) in
    // the world; each move brings a sphere of the target over (0,0,10), where
    // the probe waits (on a layer of its own, out of the ray's way). The
    // second sphere sits off the target's centre, at (10,0,10).
    GameObject* carrier = scene->CreateObject("Carrier");
    carrier->transform().SetLocalPosition(Vec3(0.f, 0.f, 5.f));
    GameObject* target = Sphere("Target", Vec3(5.f, 0.f, 0.f), 1.f, true, carrier);
    auto* offCentre = target->AddComponent<SphereCollider>();
    offCentre->isTrigger = true;
    offCentre->center = Vec3(5.f, 0.f, 5.f);
    Log(target);
    GameObject* elsewhere = scene->CreateObject("Elsewhere");
    elsewhere->transform().SetLocalPosition(Vec3(-5.f, 0.f, 10.f));
    GameObject* probe = Sphere("Probe", Vec3(0.f, 0.f, 10.f), 0.5f, false);
    probe->layer = 1;
    Body(probe);
    scene->Activate();
    Physics::Step(0.02f);
    EXPECT_EQ(Take(), Events{}) << "nothing is at the probe yet";
    const Ray down{Vec3(0.f, 0.f, 20.f), Vec3(0.f, 0.f, -1.f)};
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(down, 100.f, hit, 1u));

    c.move(carrier, target, elsewhere);
    // Seen by the ray before any step (a paused game) ...
    ASSERT_TRUE(Physics::Raycast(down, 100.f, hit, 1u));
    EXPECT_EQ(&hit.collider->gameObject(), target);
    // ... and by the next step.
    Physics::Step(0.02f);
    const Events events = Take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "Target enter Probe");
    Physics::Reset();
  }
}

// ---- world lifetime ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, ComponentsOutliveAResetWorldSafely) {
  GameObject* ship = Sphere("Ship", Vec3(0.f), 0.5f, false);
  Rigidbody* rb = Body(ship);
  Log(Sphere("Well", Vec3(0.f), 2.f, true));
  scene->Activate();
  rb->SetVelocity(Vec3(1.f, 0.f, 0.f));
  Physics::Step(0.02f);
  Take();
  Physics::Reset();
  EXPECT_EQ(rb->velocity(), Vec3(1.f, 0.f, 0.f));
  ship->SetActive(false);  // disable with no world
  Physics::Step(0.02f);
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(Ray{Vec3(0.f, 0.f, -5.f), Vec3(0.f, 0.f, 1.f)}, 100.f, hit));
  ship->SetActive(true);  // joins a fresh world
  Physics::Step(0.02f);
  EXPECT_EQ(Take(), Events{});  // the well joins the new world only when enabled again
  scene.reset();

  // A scene dropped without ever being active.
  scene = std::make_unique<Scene>("never");
  Body(Sphere("Idle", Vec3(0.f), 1.f, false))->AddForce(Vec3(1.f));
  scene.reset();
  Physics::Step(0.02f);
}

}  // namespace
}  // namespace gf
