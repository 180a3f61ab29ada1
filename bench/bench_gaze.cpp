// Gaze kit costs per frame: a whole frame of a menu-like scene (head,
// reticle, a wall of bars with colliders, one of them under the gaze and
// filling), and the gaze poll alone (head angles, input, the ray).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/GameRuntime.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"
#include "gaze/Reticle.h"
#include "gaze/SelectionBar.h"

namespace {

using namespace gf;

// `bars` bars on a grid 6 units ahead, the one in the middle straight ahead.
void BuildMenu(int bars) {
  auto s = std::make_unique<Scene>("bench");
  s->CreateObject("Input")->AddComponent<HeadsetInput>();
  GameObject* head = s->CreateObject("Head");
  head->AddComponent<HeadTracker>();
  head->AddComponent<GazeRaycaster>();
  GameObject* dot = s->CreateObject("Reticle");
  dot->AddComponent<Reticle>()->view = &head->transform();
  dot->AddComponent<MeshRenderer>();
  const int side = 1 + static_cast<int>(std::sqrt(static_cast<float>(bars)));
  for (int i = 0; i < bars; ++i) {
    GameObject* b = s->CreateObject("Bar" + std::to_string(i));
    b->transform().SetLocalPosition(Vec3(float(i % side - side / 2) * 1.2f, float(i / side - side / 2) * 0.5f, 6.f));
    b->AddComponent<BoxCollider>()->size = Vec3(1.f, 0.3f, 0.05f);
    b->AddComponent<GazeTarget>();
    b->AddComponent<Image>();
    b->AddComponent<SelectionBar>()->duration = 1e9f;  // keeps filling, never fires
  }
  auto holder = std::make_shared<std::unique_ptr<Scene>>(std::move(s));
  SceneManager::SetLoader([holder](const std::string&, std::string&) { return std::move(*holder); });
  std::string error;
  SceneManager::LoadNow("bench", error);
  HeadsetDevice::SetTouchpad(true);
  Engine::Frame(1.0 / 90);
}

void BM_MenuFrame(benchmark::State& state) {
  const auto runtime = MakeGameRuntime();
  BuildMenu(static_cast<int>(state.range(0)));
  for (auto _ : state) Engine::Frame(1.0 / 90);
  state.counters["gazed"] = Gaze::current() ? 1 : 0;
}
BENCHMARK(BM_MenuFrame)->Arg(8)->Arg(64)->Arg(512);

void BM_GazePoll(benchmark::State& state) {
  const auto runtime = MakeGameRuntime();
  BuildMenu(static_cast<int>(state.range(0)));
  float yaw = 0.f;
  for (auto _ : state) {
    yaw = yaw > 10.f ? -10.f : yaw + 0.5f;  // sweep across the bars
    HeadsetDevice::SetHead(yaw, 0.f);
    Gaze::Poll();
  }
}
BENCHMARK(BM_GazePoll)->Arg(8)->Arg(64)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
