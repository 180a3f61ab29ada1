// The fixture level in play, headless: how many frames a second of real time
// the engine reaches with the whole level run live (round loop, stopwatch,
// thrust, shake, gaze ray, physics). A VR headset needs 90; the `vsRealTime90`
// counter is the measured rate divided by 90.
//
//   BM_LevelPlayFrame   one 1/90 s frame while the ship thrusts back and
//                       forth across the level, clear of the pick-ups so
//                       play never ends and the ship stays near them
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "BenchSupport.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"

namespace {

using namespace gf;

using bench::kFrame;
using bench::StartPlaying;

void BM_LevelPlayFrame(benchmark::State& state) {
  const auto runtime = MakeGameRuntime();
  if (!StartPlaying()) {
    state.SkipWithError("the fixture level did not reach play");
    return;
  }
  int64_t frame = 0;
  for (auto _ : state) {
    // Turn round every few seconds so the ship never leaves the level.
    if (++frame % 450 == 0) HeadsetDevice::SetHead(HeadsetDevice::yaw() > 0.f ? -90.f : 90.f, 0.f);
    Engine::Frame(kFrame);
  }
  if (GameManager::gameState() != 1) state.SkipWithError("play ended during the run");
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["vsRealTime90"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 90.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LevelPlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
