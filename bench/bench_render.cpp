// Whole desktop frames, against the 11.1 ms a 90 Hz headset allows: the
// frame loop, the render and the swap, timed until the driver has finished
// drawing (real time: a software rasteriser draws on threads of its own).
//
//   BM_Level/VIEW/PASSES     a level of 100 gems with a well, the boundary
//                            grid at full strength, the ship, the HUD, a menu
//                            panel and the dust, 1280x720; VIEW mono or
//                            stereo, PASSES which of the newer passes are on
//                            (base: none; dust; fxaa; lens; all)
//   BM_Level/VIEW/all/half   the same frame drawn at half the width and
//                            height (a quarter of the pixels) into a corner
//                            of the window: what a lower resolution for the
//                            rasteriser would cost before it is scaled up
//                            to the window (BM_Sky below is about what a pass
//                            over the whole window costs)
//   BM_Spheres/VIEW          100 lit spheres of 32 x 16 segments, the sky and
//                            three labels: the content other engines were
//                            measured on
//   BM_Sky/mono              the sky and its stars alone: one pass over the
//                            whole window, the clear and the swap. The
//                            machine's yardstick: a frame that grows by as
//                            much as this row did was slowed by the machine
//                            (another processor, a busier cache), not by its
//                            own work
//
// Needs an X display: with none, it starts its own Xvfb (software GL, as on
// CI and most test machines) and stops it at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/VirtualDisplay.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/Render.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameRuntime.h"

namespace {

using namespace gf;

test::VirtualDisplay g_xvfb;  // only when there is no display already

bool StartXvfb() {
  if (!g_xvfb.Start()) return false;
  setenv("DISPLAY", g_xvfb.display().c_str(), 1);
  return true;
}

struct Desktop {
  std::unique_ptr<Runtime> runtime = MakeGameRuntime();
  render::Window window;
  render::Renderer renderer;
  std::string loaded;
  bool ok = false;

  Desktop() {
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !StartXvfb()) return;
    std::string error;
    if (window.Open("bench", 1280, 720, error) != render::Window::OpenResult::Ok) return;
    if (!renderer.Init(GF_FONT_FILE, error)) return;
    ok = true;
  }

  bool Load(const std::string& fixture) {
    if (loaded == fixture) return true;
    std::string error;
    if (!SceneManager::LoadNow(std::string(GF_FIXTURES_DIR) + "/" + fixture, error)) {
      std::fprintf(stderr, "bench_render: %s\n", error.c_str());
      return false;
    }
    loaded = fixture;
    return true;
  }
};

Desktop& Shared() {
  static Desktop d;
  return d;
}

struct Passes {
  bool dust, fxaa, lens;
};

void Frames(benchmark::State& state, const std::string& fixture, bool stereo, Passes passes, int divide = 1) {
  Desktop& d = Shared();
  if (!d.ok) {
    state.SkipWithError("no GL window (is Xvfb installed?)");
    return;
  }
  if (!d.Load(fixture)) {
    state.SkipWithError("the fixture does not load");
    return;
  }
  render::ViewSettings view;
  d.window.drawableSize(view.width, view.height);
  view.width /= divide;
  view.height /= divide;
  view.stereo = stereo;
  view.dust = passes.dust;
  view.fxaa = passes.fxaa;
  view.lens = passes.lens;
  render::WindowInput input;
  for (auto _ : state) {
    d.window.Poll(input);
    Engine::Frame(1.0 / 90.0);
    d.renderer.Render(SceneManager::current(), Camera::main(), view);
    d.window.Present();
    d.renderer.Finish();
  }
  state.counters["drawCalls"] = d.renderer.stats().drawCalls;
  state.counters["culled"] = d.renderer.stats().culled;
  state.counters["uiVertices"] = d.renderer.stats().uiVertices;
  if (passes.fxaa) state.counters["edgeShare"] = d.renderer.stats().edgeShare;
}

void Register() {
  struct Row {
    const char* name;
    Passes passes;
    bool monoToo;
  };
  const Row rows[] = {{"base", {false, false, false}, true}, {"dust", {true, false, false}, true},
                      {"fxaa", {false, true, false}, true},  {"lens", {false, false, true}, false},
                      {"all", {true, true, false}, true},    {"all+lens", {true, false, true}, false}};
  for (bool stereo : {false, true})
    for (const Row& row : rows) {
      if (!stereo && !row.monoToo) continue;
      const std::string name = std::string("BM_Level/") + (stereo ? "stereo/" : "mono/") + row.name;
      benchmark::RegisterBenchmark(
          name.c_str(), [stereo, row](benchmark::State& s) { Frames(s, "render_bench.json", stereo, row.passes); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1.5);
    }
  for (bool stereo : {false, true})
    benchmark::RegisterBenchmark(stereo ? "BM_Level/stereo/all/half" : "BM_Level/mono/all/half",
                                 [stereo](benchmark::State& s) {
                                   Frames(s, "render_bench.json", stereo, {true, true, false}, 2);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.5);
  for (bool stereo : {false, true})
    benchmark::RegisterBenchmark(stereo ? "BM_Spheres/stereo" : "BM_Spheres/mono",
                                 [stereo](benchmark::State& s) {
                                   Frames(s, "render_spheres.json", stereo, {false, false, false});
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.5);
  benchmark::RegisterBenchmark("BM_Sky/mono",
                               [](benchmark::State& s) {
                                 Frames(s, "render_sky.json", false, {false, false, false});
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(1.5);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SceneManager::Unload();
  Shared().renderer.Shutdown();
  Shared().window.Close();
  return 0;
}
