// Preferences store costs: what a frame pays to save a few records (writes
// plus EndFrame, the frame-path cost), how long until such a frame is durable
// (EndFrame + Flush, fsync included), and what a read costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/prefs/Prefs.h"

namespace {

namespace fs = std::filesystem;
using gf::Prefs;

using TempStore = gf::bench::TempPrefs;

// What the end of a level saves; values change every time so no write is
// skipped as unchanged.
void SaveLevelResult(int64_t n) {
  static const std::string best = "level3.best", medal = "level3.medal", volume = "volume", last = "lastLevel";
  Prefs::SetFloat(best, static_cast<float>(n) * 0.01f);
  Prefs::SetInt(medal, static_cast<int>(n % 4));
  Prefs::SetFloat(volume, static_cast<float>(n & 1023) / 1024.0f);
  Prefs::SetInt(last, static_cast<int>(n));
}

void BM_FrameWritesAndEndFrame(benchmark::State& state) {
  TempStore store;
  int64_t n = 0;
  for (auto _ : state) {
    SaveLevelResult(++n);
    Prefs::EndFrame();
    if ((n & 255) == 0) {  // keep the writer's queue from growing without bound
      state.PauseTiming();
      Prefs::Flush();
      state.ResumeTiming();
    }
  }
  Prefs::Flush();
}
// Each batch handed over costs a commit on the writer, which the timer does
// not see, so a time-based run would spend minutes flushing: fix the count.
BENCHMARK(BM_FrameWritesAndEndFrame)->Iterations(5000)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame with a minute of flight (50 poses a second) handed over as
// a blob to be made later, as a new best's ghost is: what the frame pays is
// the hand-over; the writer makes the bytes.
void BM_FrameWritesAndLaterBlob(benchmark::State& state) {
  TempStore store;
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> flight(60 * 50 * 7, 0.25f);
    state.ResumeTiming();
    SaveLevelResult(++n);
    Prefs::SetBlobLater("ghost.1", [flight = std::move(flight)] {
      return std::string(reinterpret_cast<const char*>(flight.data()), flight.size() * sizeof(float));
    });
    Prefs::EndFrame();
    if ((n & 255) == 0) {
      state.PauseTiming();
      Prefs::Flush();
      state.ResumeTiming();
    }
  }
  Prefs::Flush();
}
BENCHMARK(BM_FrameWritesAndLaterBlob)->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DurableFrameCommit(benchmark::State& state) {
  TempStore store;
  int64_t n = 0;
  for (auto _ : state) {
    SaveLevelResult(++n);
    Prefs::EndFrame();
    Prefs::Flush();
  }
}
// The writer thread does the work, so the main thread's CPU time says little.
BENCHMARK(BM_DurableFrameCommit)->UseRealTime();

void BM_GetFloat(benchmark::State& state) {
  Prefs::OpenInMemory();
  std::vector<std::string> keys;
  for (int64_t i = 0; i < state.range(0); ++i) {
    keys.push_back("level" + std::to_string(i) + ".best");
    Prefs::SetFloat(keys.back(), static_cast<float>(i));
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Prefs::GetFloat(keys[i]));
    i = (i + 7) % keys.size();
  }
  Prefs::OpenInMemory();
}
BENCHMARK(BM_GetFloat)->Arg(32)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
