// Run codes: what recording a run's inputs adds to a frame, how many bytes a
// minute of recording takes, and how long flying a code again takes.
//
//   BM_RecordFrame         RunRecorder::Capture alone, once a frame, in a
//                          runtime with the scene loaded (what every runner
//                          adds to every frame).
//   BM_RunCode/<mode>      every level played by the autopilot (careful or
//                          racing) through the menus, as a player would, with
//                          the recorder on; the codes it stored per minute of
//                          recording (`KB_per_min`, the worst level's
//                          beside it; the text is a third larger), the time
//                          to encode a minute (on the frame of a new best)
//                          and to verify one (`verify_ms_per_min`, one core).
//   BM_VerifyRunCode/threads:N  the longest of the careful autopilot's
//                          codes flown again and again on N threads at
//                          once, as the board server's pool does:
//                          `ms_per_min` (wall time of one verification per
//                          minute of its recording) and `runs_per_s` (all
//                          threads together).
//   BM_RecordingOnFinishFrame/later:<0|1>
//                          the frame of a new best with a minute of
//                          recording: 0 encodes it on the frame, 1 hands it to
//                          the records writer as the game does (its frames
//                          sealed where they stand, not copied); the store's
//                          EndFrame is in both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Autopilot.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "game/GameRuntime.h"
#include "game/RunRecording.h"
#include "gaze/HeadsetDevice.h"
#include "play/HighScoreManager.h"
#include "replay/Verify.h"

namespace gf {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 90.0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_RecordFrame(benchmark::State& state) {
  auto runtime = MakeGameRuntime(1, true);
  std::string error;
  SceneManager::LoadNow("main", error);
  RunRecorder& recorder = runtime->Attach(std::make_unique<RunRecorder>());
  recorder.Capture(kFrame);  // the first frame after a load also takes the levels' hashes
  for (auto _ : state) recorder.Capture(kFrame);
  state.counters["frames"] = static_cast<double>(recorder.frames());
}
BENCHMARK(BM_RecordFrame)->Iterations(1'000'000);

void BM_RecordingOnFinishFrame(benchmark::State& state) {
  const bool later = state.range(0) == 1;
  auto runtime = MakeGameRuntime(1, true);
  bench::TempPrefs prefs;
  std::string error;
  SceneManager::LoadNow("main", error);
  std::unique_ptr<RunRecorder> recorder;
  for (auto _ : state) {
    state.PauseTiming();
    recorder = std::make_unique<RunRecorder>();
    for (int i = 0; i < 60 * 90; ++i) {  // a head that keeps moving, as a player's does
      HeadsetDevice::SetHead(30.f * std::sin(0.011f * static_cast<float>(i)),
                             10.f * std::cos(0.017f * static_cast<float>(i)));
      recorder->Capture(kFrame);
    }
    state.ResumeTiming();
    auto make = recorder->EncodeLater(1, 60.f);
    if (later)
      Prefs::SetBlobLater("run.1", std::move(make));
    else
      Prefs::SetBlob("run.1", make());
    Prefs::EndFrame();
    state.PauseTiming();
    Prefs::Flush();
    recorder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordingOnFinishFrame)->ArgName("later")->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_RunCode(benchmark::State& state) {
  const bool racing = state.range(0) == 1;
  double bytes = 0, minutes = 0, worst = 0, encode = 0, verify = 0;
  int levels = 0, verified = 0;
  for (auto _ : state) {
    auto runtime = MakeGameRuntime(1, true);
    RunRecorder& recorder = runtime->Attach(std::make_unique<RunRecorder>());
    HighScoreManager::DeclareRecords();
    std::string error;
    SceneManager::LoadNow("main", error);
    Autopilot::instance().SetMode(racing ? Autopilot::Mode::Racing : Autopilot::Mode::Careful);
    Autopilot::instance().Restart();
    for (int i = 0; i < 90 * 1800 && !Application::quitRequested(); ++i) {
      Autopilot::instance().Step(Time::NextFrameTime(kFrame));
      recorder.Capture(kFrame);
      Engine::Frame(kFrame);
    }
    Autopilot::instance().SetEnabled(false);
    std::vector<std::string> stored;
    for (int n = 1; n <= 10; ++n) stored.push_back(Prefs::GetBlob(HighScoreManager::RunKey(n)));
    runtime.reset();
    for (const std::string& bytesOfRun : stored) {
      RunCode code;
      std::string why;
      if (!RunCode::Decode(bytesOfRun, code, why)) continue;
      std::vector<FrameInput> frames;
      RunCode::Frames it(code);
      FrameInput f;
      double seconds = 0;
      while (it.Next(f, why)) {
        frames.push_back(f);
        seconds += f.dt;
      }
      const double runMinutes = seconds / 60.0;
      ++levels;
      bytes += static_cast<double>(bytesOfRun.size());
      minutes += runMinutes;
      worst = std::max(worst, static_cast<double>(bytesOfRun.size()) / 1024.0 / runMinutes);
      const Clock::time_point t0 = Clock::now();
      const std::string again = RunCode::Encode(code.level, code.levelHash, code.simulationVersion, code.claimedTime,
                                                code.start, frames, code.keys);
      const Clock::time_point t1 = Clock::now();
      const replay::Verdict v = replay::VerifyRunCode(RunCode::ToText(bytesOfRun));
      const Clock::time_point t2 = Clock::now();
      benchmark::DoNotOptimize(again);
      verified += v.verified ? 1 : 0;
      encode += Seconds(t1 - t0) / runMinutes;
      verify += Seconds(t2 - t1) / runMinutes;
    }
  }
  if (levels == 0) {
    state.SkipWithError("no run was stored");
    return;
  }
  state.counters["KB_per_min"] = bytes / 1024.0 / minutes;
  state.counters["worstLevel_KB_per_min"] = worst;
  state.counters["encode_us_per_min"] = encode / levels * 1e6;
  state.counters["verify_ms_per_min"] = verify / levels * 1e3;
  state.counters["recorded_min"] = minutes / static_cast<double>(state.iterations());
  state.counters["verified"] = verified;
  state.counters["levels"] = levels;
}
BENCHMARK(BM_RunCode)->ArgName("racing")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The careful autopilot's longest stored code, and its minutes of frames.
struct LongCode {
  std::string text;
  double minutes = 0;
};
const LongCode& Longest() {
  static const LongCode longest = [] {
    LongCode best;
    auto runtime = MakeGameRuntime(1, true);
    runtime->Attach(std::make_unique<RunRecorder>());
    HighScoreManager::DeclareRecords();
    std::string error;
    SceneManager::LoadNow("main", error);
    Autopilot::instance().SetMode(Autopilot::Mode::Careful);
    Autopilot::instance().Restart();
    RunRecorder& recorder = *runtime->Find<RunRecorder>();
    for (int i = 0; i < 90 * 1800 && !Application::quitRequested(); ++i) {
      Autopilot::instance().Step(Time::NextFrameTime(kFrame));
      recorder.Capture(kFrame);
      Engine::Frame(kFrame);
    }
    Autopilot::instance().SetEnabled(false);
    for (int n = 1; n <= 10; ++n) {
      const std::string bytes = Prefs::GetBlob(HighScoreManager::RunKey(n));
      RunCode code;
      std::string why;
      if (!RunCode::Decode(bytes, code, why)) continue;
      double seconds = 0;
      RunCode::Frames it(code);
      for (FrameInput f; it.Next(f, why);) seconds += f.dt;
      if (seconds / 60.0 > best.minutes) best = {RunCode::ToText(bytes), seconds / 60.0};
    }
    return best;
  }();
  return longest;
}

void BM_VerifyRunCode(benchmark::State& state) {
  const LongCode& code = Longest();
  if (code.text.empty()) {
    state.SkipWithError("no run was stored");
    return;
  }
  for (auto _ : state) {
    const replay::Verdict v = replay::VerifyRunCode(code.text);
    if (!v.verified) {
      state.SkipWithError(("the code does not verify: " + v.reason).c_str());
      return;
    }
  }
  state.counters["recorded_min"] = benchmark::Counter(code.minutes, benchmark::Counter::kAvgThreads);
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ms_per_min"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * code.minutes / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert | benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_VerifyRunCode)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gf

BENCHMARK_MAIN();
