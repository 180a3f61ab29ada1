// Several runs at once, one a thread: each thread's runtime is its own, so a
// level flown beside seven others traces exactly as it does alone, and a run
// code verified beside seven others (as the board server's pool does) gets
// the verdict it gets alone. Run under ThreadSanitizer too (the tsan preset
// runs the engine's tests), where any state two runtimes still share shows
// up as a race.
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
#include "game/RunRecording.h"
#include "play/HighScoreManager.h"
#include "replay/RunExport.h"
#include "replay/Verify.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 8;

class ParallelRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("gf-parallel-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Level `level` (1..8) by the racing autopilot, straight from the start,
  // with a records store and a settings file of its own.
  static RunOptions Level(int level, const std::string& tag) {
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

  // Level `level` flown to its finish by the racing autopilot; the code of
  // the run it left in its records.
  static std::string RecordedCode(int level) {
    RunOptions o = Level(level, "record");
    o.seconds = 26;  // the levels below finish within 20 s
    EXPECT_EQ(RunHeadless(o), kExitOk) << "level " << level;
    HighScoreManager::DeclareRecords();
    const Prefs::Report report = Prefs::Read(o.prefsPath);
    std::string bytes, code, why;
    bool stored = false;
    for (const auto& [key, blob] : report.blobs)
      if (key == HighScoreManager::RunKey(level)) {
        stored = true;
        bytes = blob;
      }
    EXPECT_TRUE(replay::RunCodeFromStored(level, bytes, stored, code, why)) << "level " << level << ": " << why;
    return code;
  }

  static inline fs::path dir_;
};

// `code` claiming a time a second faster than it flew, with a valid
// checksum: only a whole re-flight can tell.
std::string ClaimingASecondLess(const std::string& text) {
  RunCode code;
  std::string why;
  EXPECT_TRUE(RunCode::FromText(text, code, why)) << why;
  std::vector<FrameInput> frames;
  RunCode::Frames it(code);
  for (FrameInput f; it.Next(f, why);) frames.push_back(f);
  return RunCode::ToText(RunCode::Encode(code.level, code.levelHash, code.simulationVersion, code.claimedTime - 1.f,
                                         code.start, frames, code.keys));
}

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

TEST_F(ParallelRuns, EightVerificationsOnEightThreadsGiveTheVerdictsEachGivesAlone) {
  // Genuine codes of five levels (one of them sent twice at once), one
  // forged time and one damaged code: the refusals fly (or stop) beside the
  // runs that hold.
  std::vector<std::string> codes;
  for (int level : {1, 2, 3, 6, 7}) codes.push_back(RecordedCode(level));
  codes.push_back(codes[1]);
  codes.push_back(ClaimingASecondLess(codes[0]));
  std::string damaged = codes[2];
  char& c = damaged[damaged.size() / 2];
  c = c == 'A' ? 'B' : 'A';
  codes.push_back(damaged);
  ASSERT_EQ(codes.size(), static_cast<size_t>(kRuns));

  std::vector<replay::Verdict> alone;
  for (const std::string& code : codes) alone.push_back(replay::VerifyRunCode(code));
  for (int i = 0; i < kRuns - 2; ++i) EXPECT_TRUE(alone[i].verified) << "code " << i << ": " << alone[i].reason;
  EXPECT_NE(alone[kRuns - 2].reason.find("not in the"), std::string::npos) << alone[kRuns - 2].reason;
  EXPECT_FALSE(alone[kRuns - 1].verified);
  EXPECT_NE(alone[kRuns - 1].reason, "");

  std::vector<replay::Verdict> together(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) threads.emplace_back([&, i] { together[i] = replay::VerifyRunCode(codes[i]); });
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(together[i].verified, alone[i].verified) << "code " << i;
    EXPECT_EQ(together[i].reason, alone[i].reason) << "code " << i;
    EXPECT_EQ(together[i].level, alone[i].level) << "code " << i;
    EXPECT_EQ(together[i].seconds, alone[i].seconds) << "code " << i;
    EXPECT_EQ(together[i].pickups, alone[i].pickups) << "code " << i;
    EXPECT_EQ(together[i].ghostCode, alone[i].ghostCode) << "code " << i;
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
