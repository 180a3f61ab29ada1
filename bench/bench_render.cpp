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

#include "engine/Engine.h"
#include "engine/Render.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/Time.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

namespace {

using namespace gf;

pid_t g_xvfb = -1;

bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_xvfb = fork();
  if (g_xvfb == 0) {
    close(fds[0]);
    if (fds[1] != 3) {
      dup2(fds[1], 3);
      close(fds[1]);
    }
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

struct Desktop {
  render::Window window;
  render::Renderer renderer;
  bool ok = false;

  Desktop() {
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !StartXvfb()) return;
    std::string error;
    if (window.Open("bench", 1280, 720, error) != render::Window::OpenResult::Ok) return;
    if (!renderer.Init(GF_FONT_FILE, error)) return;
    Time::Reset();
    SceneLoader::Install();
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
  if (g_xvfb > 0) {
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
  }
  return 0;
}
