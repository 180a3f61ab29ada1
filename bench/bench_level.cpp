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

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameRuntime.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"
#include "play/GameManager.h"

namespace {

using namespace gf;

constexpr double kFrame = 1.0 / 90.0;

void Frames(double seconds) {
  for (double t = 0; t < seconds; t += kFrame) Engine::Frame(kFrame);
}

// Turns the simulated head toward an object, as a player would look at it.
void LookAt(const char* path) {
  GameObject* view = Scene::Find("/Player/Head");
  GameObject* target = Scene::Find(path);
  const Quat rig = view->parent()->transform().rotation();
  const Vec3 d = glm::normalize(glm::inverse(rig) * (target->transform().position() - view->transform().position()));
  HeadsetDevice::SetHead(std::atan2(d.x, d.z) * math::kRad2Deg, -std::asin(d.y) * math::kRad2Deg);
}

bool StartPlaying() {
  std::string error;
  if (!SceneManager::LoadNow(std::string(GF_FIXTURES_DIR) + "/level_run.json", error)) return false;
  Engine::Frame(kFrame);
  GameManager::Find()->StartLevel(1);
  Frames(0.9);  // the start screen fades in
  LookAt("/Screens/Start/StartBar");
  HeadsetDevice::SetTouchpad(true);
  Frames(2.3);
  HeadsetDevice::SetTouchpad(false);
  Engine::Frame(kFrame);
  if (GameManager::gameState() != 1) return false;
  HeadsetDevice::SetHead(90.f, 0.f);  // along X, clear of every pick-up
  HeadsetDevice::SetTouchpad(true);
  return true;
}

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
