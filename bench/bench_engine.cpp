// Engine frame-path costs: what the scene's Update walk costs next to a bare
// loop of virtual calls over the same components (aim: at most twice), what
// resuming waiting routines costs, and how long a large scene file takes to
// load.
//
//   bench_engine --benchmark_filter=Update   compare the two Update rows
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/scene/SceneLoader.h"

namespace {

using namespace gf;

int64_t g_updates = 0;

struct Ticker : Component {
  void Update() override { ++g_updates; }
};

// The scene's walk: each component checked for enabled and started, then
// called through its vtable.
void BM_SceneRunUpdate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene scene("bench");
  for (int i = 0; i < n; ++i) scene.CreateObject("O" + std::to_string(i))->AddComponent<Ticker>();
  scene.Activate();
  scene.RunPendingStarts();
  for (auto _ : state) {
    scene.RunUpdate();
    benchmark::DoNotOptimize(g_updates);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SceneRunUpdate)->Arg(1000)->Arg(10000);

// The floor: the same components, called straight from a vector.
void BM_PlainVirtualUpdate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Component>> owned;
  std::vector<Component*> all;
  for (int i = 0; i < n; ++i) {
    owned.push_back(std::make_unique<Ticker>());
    all.push_back(owned.back().get());
  }
  for (auto _ : state) {
    for (Component* c : all) c->Update();
    benchmark::DoNotOptimize(g_updates);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainVirtualUpdate)->Arg(1000)->Arg(10000);

struct Waiter : Component {
  Routine Forever() {
    for (;;) co_await NextFrame{};
  }
};

// One frame's routine tick with N routines that each wait a frame.
void BM_RoutineResume(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Time::Reset();
  Scene scene("bench");
  std::vector<Waiter*> owners;
  for (int i = 0; i < n; ++i) owners.push_back(scene.CreateObject("W" + std::to_string(i))->AddComponent<Waiter>());
  scene.Activate();
  for (Waiter* w : owners) w->StartRoutine(w->Forever());
  for (auto _ : state) {
    Time::BeginFrame(1.0 / 90);
    Time::AdvanceScaled();
    Routines::Tick();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutineResume)->Arg(100)->Arg(1000);

// A scene file of `n` objects: groups of a parent and four children, each
// with a renderer and a collider, every child referring to its parent.
std::string BigScene(int n) {
  std::string s = R"({"name":"big","objects":[)";
  int made = 0;
  for (int g = 0; made < n; ++g) {
    if (g) s += ',';
    const std::string parent = "G" + std::to_string(g);
    s += R"({"name":")" + parent +
         R"(","position":[1,2,3],"components":[{"type":"MeshRenderer","mesh":"cube"}],)"
         R"("children":[)";
    ++made;
    for (int c = 0; c < 4 && made < n; ++c, ++made) {
      if (c) s += ',';
      s += R"({"name":"C)" + std::to_string(c) +
           R"(","rotation":[0,45,0],"components":[)"
           R"({"type":"SphereCollider","radius":0.5,"isTrigger":true},)"
           R"({"type":"AudioSource","clip":"clip:pickup","volume":0.5}]})";
    }
    s += "]}";
  }
  return s + "]}";
}

void BM_LoadScene(benchmark::State& state) {
  const std::string text = BigScene(static_cast<int>(state.range(0)));
  std::string error;
  for (auto _ : state) {
    auto scene = SceneLoader::LoadText(text, "big.json", error);
    if (!scene) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(scene.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadScene)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
