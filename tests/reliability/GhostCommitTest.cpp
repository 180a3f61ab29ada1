// A best time and its ghost land together or not at all. A child keeps
// setting ever better best times of one level, each with its own ghost (a
// few thousand steps, so kills land inside the commit of the larger
// write), and is killed with SIGKILL at random moments. After every kill
// the store must open cleanly and hold either no record, or a best time
// whose ghost decodes and is the run of exactly that time.
//
// GF_KILLS sets the number of kills (scripts/soak raises it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "ReliabilityKit.h"
#include "play/GhostRun.h"

namespace gf::reliability {
namespace {

GhostRun RunOfFrame(int i) {
  GhostRun run;
  run.level = 1;
  run.finishTime = 1000.f / static_cast<float>(i);
  for (int k = 0; k < 3000; ++k) {
    const float t = static_cast<float>(k) * 0.02f;
    run.samples.push_back({Vec3(std::sin(t + static_cast<float>(i)), std::cos(t), t), math::Euler(0.f, t * 9.f, 0.f)});
  }
  run.splits = {run.finishTime / 2.f, run.finishTime};
  return run;
}

[[noreturn]] void WriteBestRunsUntilKilled(const std::string& path, int first) {
  Prefs::Open(path);
  for (int i = first; i < first + 1000000; ++i) {
    const GhostRun run = RunOfFrame(i);
    Prefs::SetFloat("highScoreLevel1", run.finishTime);
    Prefs::SetBlob("ghostLevel1", run.Encode());
    Prefs::EndFrame();
  }
  _exit(0);
}

TEST(GhostCommit, KilledMidCommitLeavesABestTimeWithItsOwnGhost) {
  ScratchDir dir;
  const fs::path file = dir / "records.sqlite3";
  std::mt19937 rng(19);
  const int kills = static_cast<int>(EnvNumber("GF_KILLS", 60));
  Prefs::OpenInMemory();  // no writer thread may be running when we fork
  int first = 1, withRecord = 0;
  // A slow machine (a sanitizer's build, a loaded one) may not reach a
  // commit in the first window: each kill that finds no record yet waits
  // longer next time.
  int longest = 60000;
  for (int k = 0; k < kills; ++k) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) WriteBestRunsUntilKilled(file.string(), first);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2000, longest)(rng)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(Wait(pid), 128 + SIGKILL) << "the writer ended before it was killed";

    const auto warnings = Prefs::Open(file.string());
    ASSERT_TRUE(warnings.empty()) << "kill " << k << ": " << warnings.front();
    const bool hasBest = Prefs::HasKey("highScoreLevel1");
    ASSERT_EQ(Prefs::HasKey("ghostLevel1"), hasBest) << "kill " << k;
    if (hasBest) {
      ++withRecord;
      GhostRun ghost;
      std::string why;
      ASSERT_TRUE(GhostRun::Decode(Prefs::GetBlob("ghostLevel1"), ghost, why)) << "kill " << k << ": " << why;
      const float best = Prefs::GetFloat("highScoreLevel1");
      ASSERT_EQ(ghost.finishTime, best) << "kill " << k << ": a best time with another run's ghost";
      const int frame = static_cast<int>(std::lround(1000.f / best));
      ASSERT_EQ(ghost.samples.size(), 3000u) << "kill " << k;
      ASSERT_NEAR(ghost.samples[7].position.x, RunOfFrame(frame).samples[7].position.x, 0.001f) << "kill " << k;
      first = frame + 1;  // the next child goes on improving
    } else if (withRecord == 0) {
      longest = std::min(longest * 3 / 2, 2000000);
    }
    Prefs::OpenInMemory();
  }
  std::printf("[ reliability ] best time with its ghost: %d kills survived, %d after a record was kept\n", kills,
              withRecord);
  EXPECT_GT(withRecord, 0) << "no kill came after a commit: the test saw nothing";
}

}  // namespace
}  // namespace gf::reliability
