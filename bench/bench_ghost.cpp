// The time trial's cost: what recording a run and flying a ghost add to a
// frame, and how many bytes a minute of flight takes in the records file.
//
//   BM_GhostInPlay/<run>   frames of level 1 played by the racing autopilot,
//                          in play only: `off` with the time trial taken out
//                          of the scene, `recording` its first run (nothing
//                          to race yet), `racing` its second (recording and
//                          the ghost flying). Each is played kRuns times; the
//                          game is deterministic, so frame i's cost is the
//                          least of its runs. A row's time is its median
//                          frame; `p99_us` and `max_us` beside it.
//   BM_TimeTrialFrame      the time trial's own work in one 1/90 s frame of
//                          play, alone: a step's sample about every other
//                          frame, the best ghost and a rival placed.
//   BM_GhostStoredSize/<mode>  every level played by the autopilot
//                          (careful or racing); the ghosts it stored, as
//                          bytes per minute of flight (`KB_per_min`, the
//                          worst level's beside it) and the time it takes to
//                          encode (at the finish) and decode (as the next
//                          run begins) a minute of flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "game/TimeTrial.h"
#include "menus/MainMenuManager.h"
#include "play/GameTimer.h"
#include "play/GhostRun.h"
#include "play/HighScoreManager.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 90.0;
constexpr int kRuns = 5;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A fresh runtime for the game, current while it is held, with the scene.
std::unique_ptr<Runtime> StartScene() {
  auto runtime = MakeGameRuntime(1, true);
  std::string error;
  SceneManager::LoadNow("main", error);
  return runtime;
}

// Plays `level` once with the racing autopilot on the records held in
// memory; the cost of each frame of play, in order.
std::vector<double> PlayOnce(int level, bool withTimeTrial) {
  const auto runtime = StartScene();
  GameManager* gm = GameManager::Find();
  if (!gm) return {};
  if (!withTimeTrial) testkit::SetField(*gm, "timeTrial", static_cast<TimeTrial*>(nullptr));
  Engine::Frame(kFrame);
  // Through the menu, as --start-level does, so the menu hides itself.
  for (auto& o : SceneManager::current()->objects())
    if (auto* menu = o->GetComponent<MainMenuManager>()) menu->StartLevel(level);
  Autopilot::instance().SetMode(Autopilot::Mode::Racing);
  Autopilot::instance().Restart();
  std::vector<double> cost;
  cost.reserve(90 * 120);
  bool played = false;
  for (int i = 0; i < 90 * 300; ++i) {
    Autopilot::instance().Step(Time::NextFrameTime(kFrame));
    const bool inPlay = GameManager::gameState() == 1;
    const Clock::time_point t0 = Clock::now();
    Engine::Frame(kFrame);
    const double s = Seconds(Clock::now() - t0);
    if (inPlay) {
      cost.push_back(s);
      played = true;
    } else if (played) {
      break;
    }
  }
  return cost;
}

void Report(benchmark::State& state, std::vector<double> best) {
  if (best.empty()) {
    state.SkipWithError("the level was not played");
    return;
  }
  std::vector<double> sorted = best;
  std::sort(sorted.begin(), sorted.end());
  state.SetIterationTime(sorted[sorted.size() / 2]);
  state.counters["p99_us"] = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)] * 1e6;
  state.counters["max_us"] = sorted.back() * 1e6;
  state.counters["frames"] = static_cast<double>(sorted.size());
}

// 0: off, 1: recording, 2: racing.
void BM_GhostInPlay(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::vector<double> best;
  for (auto _ : state) {
    for (int r = 0; r < kRuns; ++r) {
      Prefs::OpenInMemory();
      if (which == 2) PlayOnce(1, true);  // leaves the ghost to race
      const std::vector<double> cost = PlayOnce(1, which != 0);
      if (best.empty()) best = cost;
      for (size_t i = 0; i < std::min(best.size(), cost.size()); ++i) best[i] = std::min(best[i], cost[i]);
    }
  }
  Report(state, best);
  Prefs::OpenInMemory();
}
BENCHMARK(BM_GhostInPlay)
    ->ArgName("run")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Name("BM_GhostInPlay")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

GhostRun MinuteOfFlight(int level) {
  GhostRun run;
  run.level = level;
  run.interval = 0.02f;
  run.finishTime = 60.f;
  Vec3 p(0.f), v(0.f);
  for (int k = 0; k < 3000; ++k) {
    const float t = static_cast<float>(k) * 0.02f;
    v += Vec3(std::sin(t * 0.7f), 0.3f * std::cos(t * 1.3f), 1.f) * 0.08f;
    p += v * 0.02f;
    run.samples.push_back({p, math::Euler(0.f, t * 10.f, 0.f)});
  }
  return run;
}

void BM_TimeTrialFrame(benchmark::State& state) {
  auto scene = std::make_unique<Scene>("bench");
  GameObject* ship = scene->CreateObject("Ship");
  GameObject* host = scene->CreateObject("GameManager");
  auto* timer = host->AddComponent<GameTimer>();
  timer->timerText = scene->CreateObject("Timer")->AddComponent<Text>();
  auto* trial = host->AddComponent<TimeTrial>();
  trial->gameTimer = timer;
  trial->ship = &ship->transform();
  trial->ghost = scene->CreateObject("Ghost");
  trial->rival = scene->CreateObject("Rival");
  const auto runtime = MakeGameRuntime(1, true);
  SceneManager::Adopt(std::move(scene));
  Prefs::OpenInMemory();
  const GhostRun best = MinuteOfFlight(1);
  Prefs::SetFloat(HighScoreManager::HighScoreKey(1), best.finishTime);
  Prefs::SetBlob(HighScoreManager::GhostKey(1), best.Encode());
  Prefs::SetBlob(HighScoreManager::RivalGhostKey(1), best.Encode());
  Engine::Frame(kFrame);
  timer->StartTimer();
  trial->BeginRun(1);
  double steps = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    // The frame loop's order: fixed steps, then updates.
    for (steps += kFrame; steps >= 0.02; steps -= 0.02) trial->FixedUpdate();
    timer->time = static_cast<float>(static_cast<double>(frames++ % 5400) * kFrame);
    trial->Update();
    ship->transform().SetPosition(Vec3(0.f, 0.f, static_cast<float>(frames % 1000)));
    if (!trial->recording()) {  // a run past the cap starts over
      state.PauseTiming();
      trial->BeginRun(1);
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(trial->ghost->transform().position());
  SceneManager::Unload();
  Prefs::OpenInMemory();
}
BENCHMARK(BM_TimeTrialFrame)->Unit(benchmark::kNanosecond);

// 0: careful, 1: racing.
void BM_GhostStoredSize(benchmark::State& state) {
  const bool racing = state.range(0) == 1;
  double bytes = 0, minutes = 0, worst = 0, encode = 0, decode = 0;
  for (auto _ : state) {
    Prefs::OpenInMemory();
    StartScene();
    Autopilot::instance().SetMode(racing ? Autopilot::Mode::Racing : Autopilot::Mode::Careful);
    Autopilot::instance().Restart();
    for (int i = 0; i < 90 * 1800 && !Application::quitRequested(); ++i) {
      Autopilot::instance().Step(Time::NextFrameTime(kFrame));
      Engine::Frame(kFrame);
    }
    Autopilot::instance().SetEnabled(false);
    SceneManager::Unload();
    for (int n = 1; n <= 10; ++n) {
      const std::string stored = Prefs::GetBlob(HighScoreManager::GhostKey(n));
      GhostRun run;
      std::string why;
      if (!GhostRun::Decode(stored, run, why)) continue;
      const double runMinutes = static_cast<double>(run.samples.size()) * run.interval / 60.0;
      bytes += static_cast<double>(stored.size());
      minutes += runMinutes;
      worst = std::max(worst, static_cast<double>(stored.size()) / 1024.0 / runMinutes);
      const Clock::time_point t0 = Clock::now();
      const std::string again = run.Encode();
      const Clock::time_point t1 = Clock::now();
      GhostRun back;
      GhostRun::Decode(again, back, why);
      const Clock::time_point t2 = Clock::now();
      encode += Seconds(t1 - t0) / runMinutes;
      decode += Seconds(t2 - t1) / runMinutes;
    }
  }
  if (minutes == 0) {
    state.SkipWithError("no ghost was stored");
    return;
  }
  const double levels = 10.0 * static_cast<double>(state.iterations());
  state.counters["KB_per_min"] = bytes / 1024.0 / minutes;
  state.counters["worstLevel_KB_per_min"] = worst;
  state.counters["encode_us_per_min"] = encode / levels * 1e6;
  state.counters["decode_us_per_min"] = decode / levels * 1e6;
  state.counters["flight_min"] = minutes / static_cast<double>(state.iterations());
  Prefs::OpenInMemory();
}
BENCHMARK(BM_GhostStoredSize)->ArgName("racing")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gf

BENCHMARK_MAIN();
