// Start-up, reload, whole-game speed and memory, measured on the real program
// (the gazeflight binary beside this one) and in process.
//
//   BM_HeadlessFirstFrame    process start to the end of the first headless
//                            frame: the time until the run's `end` trace line
//                            (written once that frame is done) comes through
//                            a pipe; `toExit_ms` adds the tear-down
//   BM_DesktopFirstPicture   the same for a window: the `end` line follows
//                            the first frame drawn and shown. Needs a display
//                            (scripts/bench runs this under xvfb-run); skipped
//                            without one
//   BM_SceneReload           back to the menu: the frame in which the scene
//                            is replaced (the old one torn down, the prepared
//                            scene read, built and started), and the frame
//                            after it (`nextFrame_us`, pending Starts)
//   BM_WholeGameHeadless     `--headless --autopilot` through all ten levels
//                            with no trace: simulated seconds per real second
//                            and the peak resident size of the process
//
// Every run gets a records file of its own in a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameRuntime.h"
#include "gaze/Gaze.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace gf;

constexpr double kFrame = 1.0 / 90.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The program is built next to the benchmarks.
std::string Binary() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("gazeflight") : (self.parent_path() / "gazeflight").string();
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "gf-bench-startup-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

struct Child {
  double untilEnd = -1;  // seconds until the `end` trace line, -1 if none came
  double untilExit = 0;
  int status = -1;
  long maxRssKiB = 0;
};

// Runs the program with `args`, stdout to a pipe that is read until the
// `end` line (when asked to look for it) and then drained; no sound device.
Child Run(const std::vector<std::string>& args, bool watchForEnd) {
  Child c;
  int out[2];
  if (pipe(out) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> env = {"ALSOFT_DRIVERS=null", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ALSOFT_DRIVERS=", 15) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0)
      env.emplace_back(*e);
  std::vector<char*> argv, envp;
  const std::string binary = Binary();
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const Clock::time_point begin = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return c;
  }
  std::string seen;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    if (watchForEnd && c.untilEnd < 0) {
      seen.append(buf, static_cast<size_t>(n));
      if (seen.find("\"ev\":\"end\"") != std::string::npos) c.untilEnd = Seconds(Clock::now() - begin);
      if (seen.size() > (1u << 20)) seen.erase(0, seen.size() - 64);
    }
  }
  close(out[0]);
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  c.untilExit = Seconds(Clock::now() - begin);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.maxRssKiB = usage.ru_maxrss;
  return c;
}

void FirstFrame(benchmark::State& state, std::vector<std::string> args) {
  TempDir dir;
  args.insert(args.end(), {"--frames", "1", "--trace", "-", "--prefs", dir.File("records.sqlite3")});
  Run(args, true);  // the records file exists from now on, as for a returning player
  double toExit = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const Child c = Run(args, true);
    if (c.status != 0 || c.untilEnd < 0) {
      state.SkipWithError(("the program failed to run one frame (status " + std::to_string(c.status) + ")").c_str());
      break;
    }
    state.SetIterationTime(c.untilEnd);
    toExit += c.untilExit;
    ++runs;
  }
  if (runs) state.counters["toExit_ms"] = toExit / static_cast<double>(runs) * 1e3;
}

void BM_HeadlessFirstFrame(benchmark::State& state) { FirstFrame(state, {"--headless"}); }
BENCHMARK(BM_HeadlessFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_DesktopFirstPicture(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  FirstFrame(state, {});
}
BENCHMARK(BM_DesktopFirstPicture)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SceneReload(benchmark::State& state) {
  const auto runtime = MakeGameRuntime();
  std::string error;
  if (!SceneManager::LoadNow("main", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Engine::Frame(kFrame);
  double next = 0;
  for (auto _ : state) {
    SceneManager::LoadScene("main");  // as the way back to the menu asks for it
    const Clock::time_point t0 = Clock::now();
    Engine::Frame(kFrame);
    const Clock::time_point t1 = Clock::now();
    Engine::Frame(kFrame);
    const Clock::time_point t2 = Clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    next += Seconds(t2 - t1);
  }
  state.counters["nextFrame_us"] = next / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_SceneReload)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WholeGameHeadless(benchmark::State& state) {
  TempDir dir;
  const std::vector<std::string> base = {"--headless", "--autopilot", "--seconds", "3600"};
  // A traced run first, untimed: how much game time the whole game takes.
  std::vector<std::string> traced = base;
  traced.insert(traced.end(), {"--trace", dir.File("trace.jsonl"), "--prefs", dir.File("traced.sqlite3")});
  Run(traced, false);
  double simSeconds = 0;
  int reloads = 0;
  {
    std::ifstream in(dir.File("trace.jsonl"));
    std::string line, last;
    while (std::getline(in, line)) {
      if (line.find("\"ev\":\"scene\"") != std::string::npos) ++reloads;
      last = line;
    }
    const size_t at = last.find("\"simSeconds\":");
    if (at != std::string::npos) simSeconds = std::atof(last.c_str() + at + 13);
  }
  if (simSeconds <= 0) {
    state.SkipWithError("the autopilot run left no end line");
    return;
  }
  long rss = 0;
  int i = 0;
  double wall = 0;
  for (auto _ : state) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--prefs", dir.File(("run" + std::to_string(i++) + ".sqlite3").c_str())});
    const Child c = Run(args, false);
    if (c.status != 0) {
      state.SkipWithError("the autopilot run failed");
      break;
    }
    state.SetIterationTime(c.untilExit);
    wall += c.untilExit;
    rss = std::max(rss, c.maxRssKiB);
  }
  state.counters["simSeconds"] = simSeconds;
  state.counters["levelsPlayed"] = reloads - 1;  // every finished level goes back to the menu
  state.counters["peakRss_MiB"] = static_cast<double>(rss) / 1024.0;
  if (wall > 0) state.counters["simPerReal"] = simSeconds * static_cast<double>(i) / wall;
}
BENCHMARK(BM_WholeGameHeadless)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
