// Flight forces per physics step: a ship inside 100 gravity wells and beyond
// the play-area boundary, so every well pulls and the boundary fades its grid,
// sets its sound and pushes, each step.
//
//   BM_FlightFixedStep   one frame of exactly one fixed step through the real
//                        frame loop: FixedUpdate, the physics step and its
//                        trigger events (with the physics backend; without
//                        it the wells never hear the ship and only the
//                        boundary does work, which the `stays` counter shows)
//   BM_FlightForcesOnly  the game's own share: the wells' stay handlers and
//                        the boundary step called directly, whatever backend
//                        is linked
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "flight/GravitationalPull.h"
#include "flight/PlayableArea.h"

namespace {

using namespace gf;

constexpr int kWells = 100;

struct FlightScene {
  PlayableArea* area = nullptr;
  SphereCollider* shipCollider = nullptr;
  std::vector<GravitationalPull*> wells;

  FlightScene() {
    auto s = std::make_unique<Scene>("bench-flight");
    GameObject* ship = s->CreateObject("Ship");
    ship->tag = "Player";
    ship->transform().SetLocalPosition(Vec3(0.f, 0.f, 40.f));
    shipCollider = ship->AddComponent<SphereCollider>();
    Rigidbody* body = ship->AddComponent<Rigidbody>();

    // Wells in a ring around the ship, each large enough to hold it for the
    // whole run; the pull keeps it near their common centre.
    for (int i = 0; i < kWells; ++i) {
      GameObject* w = s->CreateObject("Well" + std::to_string(i));
      const float a = 6.2831853f * static_cast<float>(i) / kWells;
      w->transform().SetLocalPosition(Vec3(3.f * std::cos(a), 3.f * std::sin(a), 40.f));
      auto* trigger = w->AddComponent<SphereCollider>();
      trigger->isTrigger = true;
      trigger->radius = 500.f;
      auto* pull = w->AddComponent<GravitationalPull>();
      pull->gravity = 0.01f;
      wells.push_back(pull);
    }

    GameObject* boundary = s->CreateObject("Boundary");
    boundary->AddComponent<MeshRenderer>()->mesh = "gridSphere";
    auto* sound = boundary->AddComponent<AudioSource>();
    sound->clip = AudioClips::Get("warning");
    sound->loop = true;
    area = boundary->AddComponent<PlayableArea>();
    area->warningRadius = 10.f;
    area->collisionRadius = 20.f;
    area->pushbackForce = 1.f;
    area->playerRigidbody = body;
    area->playerTransform = &ship->transform();
    area->audioSource = sound;

    Time::Reset();
    auto holder = std::make_shared<std::unique_ptr<Scene>>(std::move(s));
    SceneManager::SetLoader([holder](const std::string&, std::string&) { return std::move(*holder); });
    std::string error;
    SceneManager::LoadNow("bench-flight", error);
    SceneManager::SetLoader(nullptr);
    for (auto* w : wells) w->OnTriggerEnter(*shipCollider);  // the ship is already inside every well
  }
  ~FlightScene() {
    SceneManager::Unload();
    Time::Reset();
  }
};

// Counts the wells that pulled in the last step (their offset was rewritten).
int Stays(const FlightScene& f) {
  int n = 0;
  for (auto* w : f.wells) n += w->directionVector != Vec3(0.f);
  return n;
}

void BM_FlightFixedStep(benchmark::State& state) {
  FlightScene f;
  const double step = Time::fixedDeltaTime();
  Engine::Frame(step);  // pending Starts out of the way
  for (auto _ : state) {
    for (auto* w : f.wells) w->directionVector = Vec3(0.f);
    Engine::Frame(step);
  }
  state.counters["stays"] = Stays(f);
  state.counters["stepsPerFrame"] = static_cast<double>(Engine::fixedStepsThisFrame());
}
BENCHMARK(BM_FlightFixedStep)->Unit(benchmark::kMicrosecond);

void BM_FlightForcesOnly(benchmark::State& state) {
  FlightScene f;
  for (auto _ : state) {
    for (auto* w : f.wells) w->OnTriggerStay(*f.shipCollider);
    f.area->FixedUpdate();
    benchmark::ClobberMemory();
  }
  state.counters["stays"] = Stays(f);
}
BENCHMARK(BM_FlightForcesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
