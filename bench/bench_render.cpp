// Whole desktop frames, against the 11.1 ms a 90 Hz headset allows: the
// frame loop, the render of a level with 100 gems, a well, the boundary grid
// at full strength, the ship, the HUD and a menu panel, and the swap, timed
// until the driver has finished drawing (real time: a software rasteriser
// draws on threads of its own).
//
//   BM_FrameMono     1280x720, one view
//   BM_FrameStereo   1280x720, two eyes side by side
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

#include "app/GameRuntime.h"
#include "engine/Engine.h"
#include "engine/Render.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/Time.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "app/VirtualDisplay.h"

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
  bool ok = false;

  Desktop() {
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !StartXvfb()) return;
    std::string error;
    if (window.Open("bench", 1280, 720, error) != render::Window::OpenResult::Ok) return;
    if (!renderer.Init(GF_FONT_FILE, error)) return;
    ok = SceneManager::LoadNow(std::string(GF_FIXTURES_DIR) + "/render_bench.json", error);
    if (!ok) std::fprintf(stderr, "bench_render: %s\n", error.c_str());
  }
};

Desktop& Shared() {
  static Desktop d;
  return d;
}

void Frames(benchmark::State& state, bool stereo) {
  Desktop& d = Shared();
  if (!d.ok) {
    state.SkipWithError("no GL window (is Xvfb installed?)");
    return;
  }
  render::ViewSettings view;
  d.window.drawableSize(view.width, view.height);
  view.stereo = stereo;
  render::WindowInput input;
  for (auto _ : state) {
    d.window.Poll(input);
    Engine::Frame(1.0 / 90.0);
    d.renderer.Render(SceneManager::current(), Camera::main(), view);
    d.window.Present();
    d.renderer.Finish();
  }
  state.counters["drawCalls"] = d.renderer.stats().drawCalls;
  state.counters["uiVertices"] = d.renderer.stats().uiVertices;
}

void BM_FrameMono(benchmark::State& state) { Frames(state, false); }
void BM_FrameStereo(benchmark::State& state) { Frames(state, true); }

BENCHMARK(BM_FrameMono)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FrameStereo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SceneManager::Unload();
  Shared().renderer.Shutdown();
  Shared().window.Close();
  return 0;
}
