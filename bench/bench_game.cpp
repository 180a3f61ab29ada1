// Whole-game frame cost: what the game's own logic, physics, gaze ray and
// routines take out of a frame (trace off), measured three ways.
//
//   BM_AutopilotGame/<phase>  every frame of a whole game played by the
//                             autopilot from the main menu through all ten
//                             levels to the quit dialog. One row per level
//                             (its start screen, play and finish screen), one
//                             for the menus, one for the frames that write
//                             the records and one for the frames that reload
//                             the scene on the way back to the menu (those
//                             happen behind a black screen and have their
//                             own goal, so they are kept out of the level
//                             rows). The game is played kGameRuns times;
//                             it is deterministic, so frame i is the same
//                             work each time and its cost is the least of
//                             its runs, which keeps the scheduler's noise
//                             out of the worst frames. A row's time is its
//                             median frame; counters give the 99th
//                             percentile, the worst (`maxRaw_us`: the worst
//                             single measurement, noise included) and the
//                             heap allocations made during its frames.
//   BM_CollectiblesFrame/N    one 1/90 s frame of play on level 1 rebuilt
//                             with N collectibles (10 .. 100,000), the ship
//                             thrusting through a lane kept clear of them.
//   BM_WellsFrame/W           the same with five collectibles and W
//                             gravity wells (1 .. 100), all of which hold
//                             the ship.
//   BM_BulletOnly/N/W         the lower bound beside them: a plain loop over
//                             Bullet with the same bodies and triggers (the
//                             ship, N spinning trigger spheres, W wells that
//                             pull it), stepped at the same cadence, with
//                             nothing of ours around it.
//
// Times are per 1/90 s frame; a frame runs a 0.02 s physics step about every
// other time, as in the game.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Autopilot.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneLoader.h"
#include "flight/GravitationalPull.h"
#include "flight/Rotator.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "game/RunRecording.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"
#include "play/HighScoreManager.h"
#include "play/TriggerObject.h"

// Heap allocations made on the main thread while a counted frame runs (the
// hot path should make none).
namespace {
thread_local bool t_counting = false;
thread_local int64_t t_allocations = 0;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace gf;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 90.0;
constexpr int kGameRuns = 3;
constexpr double kGameSecondsCap = 3600.0;  // an autopilot that never finishes still ends

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using bench::TempPrefs;

// What the headless runner builds before its first frame: the game's
// runtime, current while it is held.
std::unique_ptr<Runtime> FreshRuntime() { return MakeGameRuntime(1, true); }

// ---- the autopilot game ---------------------------------------------------------

enum Phase : uint8_t { kMenus = 0, kLevel1 = 1, kRecords = 11, kReload = 12, kPhases = 13 };

struct GameRun {
  std::vector<double> cost;      // Engine::Frame, seconds
  std::vector<uint8_t> phase;    // 0 menus, 1..10 the level in progress, kReload
  std::vector<uint8_t> records;  // the frame saved a level's result
  std::vector<int32_t> allocations;
  double wallSeconds = 0;  // the whole loop, autopilot included
  double simSeconds = 0;
  int levelsFinished = 0;
  bool quit = false;
};

GameRun PlayWholeGame() {
  GameRun run;
  const auto runtime = FreshRuntime();
  TempPrefs prefs;
  std::string error;
  if (!SceneManager::LoadNow("main", error)) return run;
  Autopilot::instance().Restart();
  run.cost.reserve(200000);

  GameManager* gm = nullptr;
  int loads = -1;
  float lastScore = HighScoreManager::GetCurrentScore();
  const Clock::time_point begin = Clock::now();
  // As the runners do: a new best stores the run's recording beside its ghost.
  RunRecorder& recorder = runtime->Get<RunRecorder>();
  while (!Application::quitRequested() && Time::unscaledTimePrecise() < kGameSecondsCap) {
    Autopilot::instance().Step(Time::NextFrameTime(kFrame));
    recorder.Capture(kFrame);
    const int loadsBefore = SceneManager::loadCount();
    t_allocations = 0;
    t_counting = true;
    const Clock::time_point t0 = Clock::now();
    Engine::Frame(kFrame);
    const Clock::time_point t1 = Clock::now();
    t_counting = false;
    run.cost.push_back(Seconds(t1 - t0));
    run.allocations.push_back(static_cast<int32_t>(t_allocations));

    if (SceneManager::loadCount() != loads) {
      loads = SceneManager::loadCount();
      gm = GameManager::Find();
    }
    uint8_t phase = gm ? static_cast<uint8_t>(std::clamp(gm->currentLevel, 0, 10)) : uint8_t{kMenus};
    if (loads != loadsBefore) phase = kReload;
    run.phase.push_back(phase);
    // Every finished level saves its time as the current score first.
    const float score = HighScoreManager::GetCurrentScore();
    run.records.push_back(score != lastScore);
    lastScore = score;
  }
  run.wallSeconds = Seconds(Clock::now() - begin);
  run.simSeconds = Time::unscaledTimePrecise();
  run.levelsFinished = Autopilot::instance().levelsFinished();
  run.quit = Application::quitRequested();
  return run;
}

struct PhaseStats {
  std::vector<double> samples;
  double maxRaw = 0;
  int64_t allocations = 0;  // in all its frames
  int64_t framesThatAllocate = 0;
};

struct GameResults {
  PhaseStats phases[kPhases];
  PhaseStats all;
  GameRun first;
  bool repeatable = true;
};

const GameResults& Game() {
  static const GameResults results = [] {
    GameResults r;
    std::vector<GameRun> runs;
    for (int i = 0; i < kGameRuns; ++i) runs.push_back(PlayWholeGame());
    r.first = runs.front();
    const size_t n = r.first.cost.size();
    for (const GameRun& g : runs) r.repeatable = r.repeatable && g.cost.size() == n && g.phase == r.first.phase;
    for (size_t i = 0; i < n; ++i) {
      double best = r.first.cost[i], worst = best;
      if (r.repeatable)
        for (const GameRun& g : runs) {
          best = std::min(best, g.cost[i]);
          worst = std::max(worst, g.cost[i]);
        }
      const int32_t allocations = r.first.allocations[i];
      auto add = [&](PhaseStats& p) {
        p.samples.push_back(best);
        p.maxRaw = std::max(p.maxRaw, worst);
        p.allocations += allocations;
        p.framesThatAllocate += allocations > 0;
      };
      add(r.phases[r.first.phase[i]]);
      if (r.first.records[i]) add(r.phases[kRecords]);
      if (r.first.phase[i] != kReload) add(r.all);
    }
    return r;
  }();
  return results;
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1);
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// Reports a phase as one row: the time column is its median frame, the
// counters carry the 99th percentile and the worst (microseconds).
void ReportPhase(benchmark::State& state, const PhaseStats& p) {
  const GameResults& g = Game();
  const double median = Percentile(p.samples, 0.5);
  for (auto _ : state) state.SetIterationTime(median);
  auto us = [](double s) { return benchmark::Counter(s * 1e6); };
  state.counters["frames"] = static_cast<double>(p.samples.size());
  state.counters["median_us"] = us(median);
  state.counters["p99_us"] = us(Percentile(p.samples, 0.99));
  state.counters["max_us"] = us(p.samples.empty() ? 0 : *std::max_element(p.samples.begin(), p.samples.end()));
  state.counters["maxRaw_us"] = us(p.maxRaw);
  state.counters["allocations"] = static_cast<double>(p.allocations);
  state.counters["framesThatAllocate"] = static_cast<double>(p.framesThatAllocate);
  if (!g.repeatable) state.SetLabel("runs differed: one run only");
  if (g.first.levelsFinished < 10)
    state.SetLabel("autopilot finished " + std::to_string(g.first.levelsFinished) + " levels");
}

void BM_AutopilotGame(benchmark::State& state) {
  const GameResults& g = Game();
  ReportPhase(state, g.all);
  const GameRun& r = g.first;
  state.counters["levels"] = r.levelsFinished;
  state.counters["simSeconds"] = r.simSeconds;
  // Headless speed of the loop itself (autopilot included, no process start).
  state.counters["simPerReal"] = r.wallSeconds > 0 ? r.simSeconds / r.wallSeconds : 0;
}
BENCHMARK(BM_AutopilotGame)
    ->Name("BM_AutopilotGame/all")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

void RegisterGamePhases() {
  auto add = [](const std::string& name, int p) {
    benchmark::RegisterBenchmark(("BM_AutopilotGame/" + name).c_str(),
                                 [p](benchmark::State& state) { ReportPhase(state, Game().phases[p]); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
  };
  add("menus", kMenus);
  for (int l = 1; l <= 10; ++l) add("level" + std::to_string(l), l);
  add("records", kRecords);
  add("reload", kReload);
}

// ---- a crowded level ------------------------------------------------------------

// Collectibles fill the play area on a jittered grid, except for a lane
// |y| < kLane along which the ship flies (its head turned to +X), so play
// never ends and the cost stays that of a level in progress.
constexpr float kLane = 6.f;
constexpr float kFieldRadius = 110.f;

struct Placement {
  std::vector<Vec3> collectibles, wells;
};

Placement Place(int collectibles, int wells) {
  Placement p;
  uint32_t seed = 2024;
  auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.f;
  };
  // Grid spacing for `collectibles` points in the ball minus the lane.
  const double volume = 4.0 / 3.0 * 3.14159265 * std::pow(kFieldRadius, 3) * 0.92;
  const float step = static_cast<float>(std::cbrt(volume / std::max(collectibles, 1)));
  const int half = static_cast<int>(kFieldRadius / step) + 1;
  for (int x = -half; x <= half && static_cast<int>(p.collectibles.size()) < collectibles; ++x)
    for (int y = -half; y <= half && static_cast<int>(p.collectibles.size()) < collectibles; ++y)
      for (int z = -half; z <= half && static_cast<int>(p.collectibles.size()) < collectibles; ++z) {
        const Vec3 v(x * step + (rnd() - 0.5f) * step * 0.5f, y * step, z * step + (rnd() - 0.5f) * step * 0.5f);
        if (std::fabs(v.y) < kLane || glm::length(v) > kFieldRadius) continue;
        p.collectibles.push_back(v);
      }
  // Small spacing left over at the ends of the grid walk: top up at random.
  while (static_cast<int>(p.collectibles.size()) < collectibles) {
    const Vec3 v((rnd() - 0.5f) * 2 * kFieldRadius, (rnd() - 0.5f) * 2 * kFieldRadius,
                 (rnd() - 0.5f) * 2 * kFieldRadius);
    if (std::fabs(v.y) >= kLane && glm::length(v) <= kFieldRadius) p.collectibles.push_back(v);
  }
  // Wells large enough to hold the ship wherever the lane takes it.
  for (int i = 0; i < wells; ++i)
    p.wells.push_back(Vec3((rnd() - 0.5f) * 20.f, (rnd() - 0.5f) * 4.f, (rnd() - 0.5f) * 20.f));
  return p;
}

constexpr float kCollectibleRadius = 1.2f;
constexpr float kWellRadius = 400.f;  // holds the ship anywhere inside the boundary
constexpr float kWellGravity = 0.002f;
const Vec3 kSpin(0.f, 90.f, 0.f);

// The prepared scene with level 1's own collectibles replaced by `p`'s, built
// as the scene loader builds them (the same components and fields).
std::unique_ptr<Scene> CrowdedScene(const Placement& p, std::string& error) {
  std::unique_ptr<Scene> scene = SceneLoader::Load("main", error);
  if (!scene) return nullptr;
  GameObject* level = scene->FindPath("/Levels/Level1");
  if (!level) {
    error = "the prepared scene has no /Levels/Level1";
    return nullptr;
  }
  for (GameObject* c : level->children()) c->SetActiveSelfNoNotify(false);  // the originals sit out
  const AudioClip* pickup = AudioClips::Get("pickup");
  for (size_t i = 0; i < p.collectibles.size(); ++i) {
    GameObject* o = scene->CreateObject("Crowd" + std::to_string(i), level);
    o->transform().SetLocalPosition(p.collectibles[i]);
    auto* c = o->AddComponent<SphereCollider>();
    c->isTrigger = true;
    c->radius = kCollectibleRadius;
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = "collectible";
    o->AddComponent<Rotator>()->rotationSpeed = kSpin;
    o->AddComponent<TriggerObject>()->audioClip = pickup;
  }
  for (size_t i = 0; i < p.wells.size(); ++i) {
    GameObject* o = scene->CreateObject("Well" + std::to_string(i), level);
    o->transform().SetLocalPosition(p.wells[i]);
    auto* c = o->AddComponent<SphereCollider>();
    c->isTrigger = true;
    c->radius = kWellRadius;
    o->AddComponent<MeshRenderer>()->mesh = "well";
    o->AddComponent<GravitationalPull>()->gravity = kWellGravity;
  }
  return scene;
}

void Frames(double seconds) {
  for (double t = 0; t < seconds; t += kFrame) Engine::Frame(kFrame);
}

// Loads the crowded level and plays up to the moment the ship thrusts down
// the lane: the autopilot works the menus and the start bar as in a game,
// then hands over; a fresh press with the head turned to +X thrusts.
bool StartCrowdedLevel(const Placement& p, std::string& error) {
  SceneManager::SetLoader([&p](const std::string&, std::string& e) { return CrowdedScene(p, e); });
  const bool loaded = SceneManager::LoadNow("crowded", error);
  SceneManager::SetLoader(nullptr);
  if (!loaded) return false;
  Autopilot::instance().Restart();
  for (int i = 0; i < 90 * 60 && GameManager::gameState() != 1; ++i) {
    Autopilot::instance().Step(Time::NextFrameTime(kFrame));
    Engine::Frame(kFrame);
  }
  if (GameManager::gameState() != 1) {
    error = "the autopilot did not reach play on level 1";
    return false;
  }
  HeadsetDevice::SetTouchpad(false);
  Frames(0.1);
  HeadsetDevice::SetHead(90.f, 0.f);  // down the lane along +X
  HeadsetDevice::SetTouchpad(true);
  Frames(1.0);  // up to speed
  return true;
}

void CrowdedFrames(benchmark::State& state, int collectibles, int wells) {
  const Placement p = Place(collectibles, wells);
  const auto runtime = FreshRuntime();
  std::string error;
  if (!StartCrowdedLevel(p, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  GameManager* gm = GameManager::Find();
  const int before = gm->objectsCollected;
  int64_t steps = 0;
  for (auto _ : state) {
    Engine::Frame(kFrame);
    steps += Engine::fixedStepsThisFrame();
  }
  if (GameManager::gameState() != 1) state.SkipWithError("play ended during the run");
  state.counters["objects"] = collectibles + wells;
  state.counters["collectedDuringRun"] = gm->objectsCollected - before;
  state.counters["stepsPerFrame"] =
      static_cast<double>(steps) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  // Seconds per object per frame: flat when the cost grows with the count.
  state.counters["perObject"] = benchmark::Counter(
      collectibles + wells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(collectibles + wells);
}

void BM_CollectiblesFrame(benchmark::State& state) { CrowdedFrames(state, static_cast<int>(state.range(0)), 0); }
BENCHMARK(BM_CollectiblesFrame)
    ->RangeMultiplier(10)
    ->Range(10, 100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_WellsFrame(benchmark::State& state) { CrowdedFrames(state, 5, static_cast<int>(state.range(0))); }
BENCHMARK(BM_WellsFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- the lower bound: Bullet alone ----------------------------------------------

// The same world as a plain Bullet program would hold it: the ship a dynamic
// sphere, every collectible and well a static sphere that reports contacts
// but does not push (Bullet's own trigger idiom). Each frame spins the
// collectibles as the game's rotators do; each step thrusts, pulls the ship
// towards every well it is inside, steps, and reads the ship's overlaps from
// the contact manifolds.
struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btSphereShape shipShape{0.6f}, collectibleShape{kCollectibleRadius}, wellShape{kWellRadius};
  std::unique_ptr<btRigidBody> ship;
  std::vector<std::unique_ptr<btCollisionObject>> collectibles, wells;
  std::vector<float> spin;  // radians about Y so far
  double accumulator = 0;
  int64_t overlaps = 0;

  explicit BulletWorld(const Placement& p) {
    world.setGravity(btVector3(0, 0, 0));
    btVector3 inertia(0, 0, 0);
    shipShape.calculateLocalInertia(1.f, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, &shipShape, inertia);
    ship = std::make_unique<btRigidBody>(info);
    ship->setActivationState(DISABLE_DEACTIVATION);
    ship->setAngularFactor(0.f);
    world.addRigidBody(ship.get());
    auto add = [&](std::vector<std::unique_ptr<btCollisionObject>>& into, btCollisionShape& shape, Vec3 at) {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(&shape);
      o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
      world.addCollisionObject(
          o.get(), btBroadphaseProxy::SensorTrigger,
          btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^ btBroadphaseProxy::SensorTrigger);
      into.push_back(std::move(o));
    };
    for (Vec3 v : p.collectibles) add(collectibles, collectibleShape, v);
    for (Vec3 v : p.wells) add(wells, wellShape, v);
    spin.assign(collectibles.size(), 0.f);
  }
  ~BulletWorld() {
    for (auto& o : collectibles) world.removeCollisionObject(o.get());
    for (auto& o : wells) world.removeCollisionObject(o.get());
    world.removeRigidBody(ship.get());
  }

  void Frame(double dt) {
    const float dSpin = kSpin.y * 0.0174532925f * static_cast<float>(dt);
    for (size_t i = 0; i < collectibles.size(); ++i) {
      spin[i] += dSpin;
      btTransform& t = collectibles[i]->getWorldTransform();
      t.setRotation(btQuaternion(btVector3(0, 1, 0), spin[i]));
    }
    accumulator += dt;
    while (accumulator >= 0.02 - 1e-9) {
      accumulator -= 0.02;
      Step(0.02f);
    }
  }

  void Step(float dt) {
    // Thrust down the lane about as hard as the game's ship, with drag so it
    // settles at a cruise; the boundary's push is the stronger, as in the game.
    btVector3 force = btVector3(10.f, 0.f, 0.f) - ship->getLinearVelocity() * 0.5f;
    const btVector3 at = ship->getWorldTransform().getOrigin();
    for (auto& w : wells) force += (w->getWorldTransform().getOrigin() - at) * kWellGravity;
    if (at.length() > 150.f) force -= at.normalized() * 14.f;  // the boundary turns it back
    ship->applyCentralForce(force);
    world.stepSimulation(dt, 0, dt);
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      for (int k = 0; k < m->getNumContacts(); ++k)
        if (m->getContactPoint(k).getDistance() < 0.f) {
          ++overlaps;
          break;
        }
    }
  }
};

void BM_BulletOnly(benchmark::State& state) {
  const Placement p = Place(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  BulletWorld w(p);
  for (int i = 0; i < 180; ++i) w.Frame(kFrame);  // up to speed, pairs settled
  w.overlaps = 0;
  for (auto _ : state) w.Frame(kFrame);
  state.counters["objects"] = static_cast<double>(p.collectibles.size() + p.wells.size());
  state.counters["overlapsPerFrame"] =
      static_cast<double>(w.overlaps) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_BulletOnly)
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({5, 1})
    ->Args({5, 10})
    ->Args({5, 100})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterGamePhases();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
