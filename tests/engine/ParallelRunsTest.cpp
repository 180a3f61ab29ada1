// Several runs at once, one a thread: each thread's runtime is its own, so a
// level flown beside seven others traces exactly as it does alone. Run under
// ThreadSanitizer too (the tsan preset runs the engine's tests), where any
// state two runtimes still share shows up as a race.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/HeadlessRunner.h"
#include "app/Options.h"
#include "engine/Runtime.h"
#include "engine/prefs/Prefs.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 8;

class ParallelRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gf-parallel-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Level `level` (1..8) by the racing autopilot, straight from the start,
  // with a records store and a settings file of its own.
  RunOptions Level(int level, const std::string& tag) const {
    RunOptions o;
    o.headless = true;
    o.racing = o.autopilot = true;
    o.startLevel = level;
    o.seed = static_cast<uint64_t>(level);
    o.fps = 60;
    o.seconds = 12;
    const std::string stem = (dir_ / (tag + std::to_string(level))).string();
    o.traceFile = stem + ".jsonl";
    o.prefsPath = stem + ".db";
    o.settingsPath = stem + ".json";
    return o;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(ParallelRuns, EightLevelsOnEightThreadsTraceAsEachDoesAlone) {
  std::vector<std::string> alone(kRuns + 1);
  for (int level = 1; level <= kRuns; ++level) {
    const RunOptions o = Level(level, "alone");
    ASSERT_EQ(RunHeadless(o), kExitOk) << "level " << level;
    alone[level] = Read(o.traceFile);
    ASSERT_NE(alone[level].find("\"ev\":\"end\""), std::string::npos) << "level " << level;
  }
  ASSERT_NE(alone[1], alone[2]);

  std::vector<int> status(kRuns + 1, -1);
  std::vector<std::thread> threads;
  for (int level = 1; level <= kRuns; ++level)
    threads.emplace_back([&, level] { status[level] = RunHeadless(Level(level, "together")); });
  for (std::thread& t : threads) t.join();

  for (int level = 1; level <= kRuns; ++level) {
    EXPECT_EQ(status[level], kExitOk) << "level " << level;
    EXPECT_TRUE(Read(Level(level, "together").traceFile) == alone[level])
        << "level " << level << " traced differently beside the others";
  }
}

TEST_F(ParallelRuns, AThreadStartsWithNoRuntimeAndEndsWithNone) {
  // The test's own runtime is this thread's; another thread sees none, and
  // the runs it makes leave none behind.
  Runtime* const mine = Runtime::currentOrNull();
  ASSERT_NE(mine, nullptr);
  Runtime* seen = mine;
  Runtime* after = mine;
  std::thread([&] {
    seen = Runtime::currentOrNull();
    RunHeadless(Level(1, "thread"));
    after = Runtime::currentOrNull();
  }).join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(after, nullptr);
  EXPECT_EQ(Runtime::currentOrNull(), mine);
}

TEST(NoRuntime, AFacadeReachedOnAThreadWithNoneCurrentStopsTheTestProgramLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([] { Prefs::SetInt("k", 1); }).join(), "no runtime current");
}

}  // namespace
}  // namespace gf
