// The play-area boundary: the three zones by distance from a centre that is
// not the world origin, the warning sound's play state across crossings
// (never restarted while the ship stays outside), the grid hidden at start,
// and scenes whose radii would break the fade refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "engine/Scene.h"
#include "engine/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneLoader.h"
#include "flight/PlayableArea.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

constexpr float kWarning = 10.f;
constexpr float kCollision = 20.f;
const Vec3 kCentre(100.f, -4.f, 7.f);

class PlayableAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace::SetSink(&trace);
    auto s = std::make_unique<Scene>("area");
    // The centre comes from a parent so only the world position gives it.
    GameObject* space = s->CreateObject("Space");
    space->transform().SetLocalPosition(kCentre);
    GameObject* boundary = s->CreateObject("Boundary", space);
    grid = boundary->AddComponent<MeshRenderer>();
    grid->mesh = "gridSphere";
    grid->enabled = true;  // as a scene might leave it; Awake must not touch it
    area = boundary->AddComponent<PlayableArea>();
    GameObject* ship = s->CreateObject("Ship");
    ship->tag = "Player";
    ship->AddComponent<SphereCollider>();
    body = ship->AddComponent<Rigidbody>();
    GameObject* warning = s->CreateObject("Warning");
    sound = warning->AddComponent<AudioSource>();
    sound->clip = AudioClips::Get("warning");
    sound->loop = true;

    area->collisionRadius = kCollision;
    area->warningRadius = kWarning;
    area->pushbackForce = 5.f;
    area->playerRigidbody = body;
    area->playerTransform = &ship->transform();
    area->audioSource = sound;
    testkit::Run(std::move(s));
  }
  void TearDown() override {
    testkit::Stop();
    Trace::SetSink(nullptr);
  }

  // Puts the ship `dist` from the centre along a slanted direction and runs
  // one boundary step. A 3-4-5 direction keeps the radii themselves exact.
  void StepAt(float dist) {
    area->playerTransform->SetPosition(kCentre + Vec3(3.f, -4.f, 0.f) * (dist / 5.f));
    area->FixedUpdate();
  }
  int Plays() const {
    const std::string s = trace.str();
    int n = 0;
    for (size_t at = s.find("\"action\":\"play\""); at != std::string::npos; at = s.find("\"action\":\"play\"", at + 1))
      ++n;
    return n;
  }
  float alpha() const { return grid->material().GetFloat("_Alpha", -1.f); }

  std::ostringstream trace;
  PlayableArea* area = nullptr;
  MeshRenderer* grid = nullptr;
  Rigidbody* body = nullptr;
  AudioSource* sound = nullptr;
};

TEST_F(PlayableAreaTest, GridIsTransparentFromCreationAndItsEnabledFlagLeftToTheScene) {
  EXPECT_TRUE(grid->material().HasFloat("_Alpha"));
  EXPECT_EQ(alpha(), 0.f);
  EXPECT_TRUE(grid->enabled);
  EXPECT_EQ(area->materialRenderer, grid);
  EXPECT_EQ(area->gridMaterial, &grid->material());
}

TEST_F(PlayableAreaTest, EachZoneShowsTheGridAndSoundByDistance) {
  struct Case {
    const char* name;
    float dist;
    bool shown;
    float t;  // expected alpha and volume when shown
  } const cases[] = {
      {"well inside", 3.f, false, 0.f},
      {"exactly at the warning radius", kWarning, false, 0.f},
      {"just beyond the warning radius", kWarning + 0.01f, true, 0.001f},
      {"half way", 15.f, true, 0.5f},
      {"exactly at the collision radius", kCollision, true, 1.f},
      {"beyond the collision radius, unclamped", 35.f, true, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepAt(0.f);  // start each case from inside
    StepAt(c.dist);
    EXPECT_EQ(grid->enabled, c.shown);
    EXPECT_EQ(sound->isPlaying(), c.shown);
    if (c.shown) {
      EXPECT_NEAR(alpha(), c.t, 1e-3f);
      EXPECT_NEAR(sound->volume, c.t, 1e-3f);
    }
  }
}

TEST_F(PlayableAreaTest, ComingBackInsideHidesTheGridButKeepsTheLastAlphaAndVolume) {
  StepAt(15.f);
  StepAt(2.f);
  EXPECT_FALSE(grid->enabled);
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_NEAR(alpha(), 0.5f, 1e-4f);
  EXPECT_NEAR(sound->volume, 0.5f, 1e-4f);
}

TEST_F(PlayableAreaTest, WarningSoundPlaysOncePerExcursionBeyondTheWarningRadius) {
  struct Step {
    float dist;
    bool playing;
    int plays;  // Play calls so far
  } const steps[] = {
      {5.f, false, 0},                   // inside: nothing to stop, nothing played
      {15.f, true, 1},                   // out: starts
      {25.f, true, 1},                   // on past the collision radius: not restarted
      {16.f, true, 1},                   // back into the warning zone: not restarted
      {12.f, true, 1}, {5.f, false, 1},  // inside: stopped
      {5.f, false, 1}, {11.f, true, 2},  // out again: started from the beginning
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(steps[i].dist));
    StepAt(steps[i].dist);
    EXPECT_EQ(sound->isPlaying(), steps[i].playing);
    EXPECT_EQ(Plays(), steps[i].plays);
  }
}

TEST_F(PlayableAreaTest, RunsOnTheFixedStepOfTheFrameLoop) {
  area->playerTransform->SetPosition(kCentre + Vec3(0.f, 0.f, 15.f));
  testkit::Advance(0.1);
  EXPECT_TRUE(grid->enabled);
  EXPECT_NEAR(alpha(), 0.5f, 1e-4f);
  EXPECT_TRUE(sound->isPlaying());
}

TEST(PlayableAreaValidate, RefusesRadiiThatWouldBreakTheFade) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float collision, warning;
    bool ok;
  } const cases[] = {
      {"collision beyond warning", 20.f, 10.f, true},
      {"equal radii", 10.f, 10.f, false},
      {"reversed", 5.f, 10.f, false},
      {"both zero (unset)", 0.f, 0.f, false},
      {"not a number", nan, 10.f, false},
  };
  Rigidbody body;
  Transform ship;
  AudioSource sound;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayableArea area;
    area.collisionRadius = c.collision;
    area.warningRadius = c.warning;
    area.playerRigidbody = &body;
    area.playerTransform = &ship;
    area.audioSource = &sound;
    std::string error;
    EXPECT_EQ(area.Validate(error), c.ok);
    if (!c.ok) {
      EXPECT_NE(error.find("collisionRadius"), std::string::npos) << error;
      EXPECT_NE(error.find("warningRadius"), std::string::npos) << error;
    }
  }
}

// A boundary as a scene file gives it; the radii are filled in per case.
std::string BoundaryScene(const char* collision, const char* warning) {
  return std::string(R"({"name": "area", "objects": [
    {"name": "Boundary", "components": [
      {"type": "MeshRenderer", "mesh": "gridSphere"},
      {"type": "AudioSource", "clip": "clip:warning", "loop": true},
      {"type": "PlayableArea", "collisionRadius": )") +
         collision + R"(, "warningRadius": )" + warning + R"(, "pushbackForce": 5,
       "playerRigidbody": "@/Ship", "playerTransform": "@/Ship", "audioSource": "@/Boundary"}]},
    {"name": "Ship", "tag": "Player", "components": [{"type": "Rigidbody"}]}]})";
}

TEST(PlayableAreaLoad, SceneWithRadiiThatWouldBreakTheFadeIsRefusedNamingTheField) {
  struct Case {
    const char *collision, *warning;
    bool loads;
  } const cases[] = {{"60", "50", true}, {"50", "50", false}, {"40", "50", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.collision << " / " << c.warning);
    std::string error;
    auto scene = SceneLoader::LoadText(BoundaryScene(c.collision, c.warning), "area.json", error);
    EXPECT_EQ(scene != nullptr, c.loads) << error;
    if (!c.loads) {
      EXPECT_NE(error.find("area.json: /objects/0/components/2: "), std::string::npos) << error;
      EXPECT_NE(error.find("collisionRadius"), std::string::npos) << error;
    }
  }
}

TEST(PlayableAreaLoad, SceneWithoutTheSoundItPlaysIsRefusedNamingTheField) {
  std::string text = BoundaryScene("60", "50"), error;
  text.erase(text.find(R"(, "audioSource": "@/Boundary")"), std::string(R"(, "audioSource": "@/Boundary")").size());
  EXPECT_FALSE(SceneLoader::LoadText(text, "area.json", error));
  EXPECT_EQ(error.rfind("area.json: /objects/0/components/2/audioSource: expected ", 0), 0u) << error;
}

TEST_F(PlayableAreaTest, BeyondTheCollisionRadiusTheShipIsPushedToTheCentreWithAConstantForce) {
  // Far beyond and just beyond get the same push: it does not grow with the
  // distance. Inside the collision radius there is none.
  struct Case {
    const char* name;
    float dist;
    bool pushed;
  } const cases[] = {{"exactly at the collision radius", kCollision, false},
                     {"just beyond", kCollision + 0.5f, true},
                     {"far beyond", 200.f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3 out = Vec3(3.f, -4.f, 0.f) / 5.f;
    area->playerTransform->SetPosition(kCentre + out * c.dist);
    body->SetVelocity(Vec3(0.f));
    int steps = 0;
    while (steps < 5) {
      Engine::Frame(1.0 / 60);
      steps += static_cast<int>(Engine::fixedStepsThisFrame());
    }
    // pushbackForce 5 on mass 1, no step-length factor of its own.
    const Vec3 want = c.pushed ? -out * (5.f * Time::fixedDeltaTime() * steps) : Vec3(0.f);
    EXPECT_LT(glm::length(body->velocity() - want), 1e-4f);
  }
}

}  // namespace
}  // namespace gf
