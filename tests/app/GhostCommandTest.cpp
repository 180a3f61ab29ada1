// `gazeflight ghost export/import`: a best run goes out as one line and comes
// back in as another player's rival; a bad line changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "RunBinary.h"
#include "engine/prefs/Prefs.h"
#include "play/GhostRun.h"

namespace gf {
namespace {

// Builds a believable flight and sends it through the ghost command by starting the binary on
// records stores in temporary files. Where a test needs a store's contents, it fills or reads them
// through Prefs and closes the store before the next command starts. SomeRun is also what the
// refusal tests spoil: one alters a character of the finished code, another alters the flight
// before it is encoded, so the damage check and the flight checks are tried apart.
GhostRun SomeRun(int level) {
  GhostRun run;
  run.level = level;
  run.finishTime = 8.5f;
  // From rest at 2 m/s^2, as a ship can.
  for (int k = 0; k < 426; ++k) {
    // Samples are 0.02 s apart, so the last one, k = 425, falls on 8.5 s, the finish time. A
    // position of t * t means a speed of 2t, 17 m/s at the end.
    const float t = 0.02f * static_cast<float>(k);
    run.samples.push_back({Vec3(0.f, 0.f, t * t), Quat(1, 0, 0, 0)});
  }
  // The last split has to equal finishTime, or the import refuses the run.
  run.splits = {2.f, 5.f, 8.5f};
  return run;
}

TEST(GhostCommand, BestRunTravelsAsOneLineAndArrivesAsTheRival) {
  const std::string mine = test::TempPath("mine.sqlite3"), friends = test::TempPath("friend.sqlite3");
  const std::string codeFile = test::TempPath("code.txt");
  // A store left by an earlier run would spoil the checks below: the first import could already
  // find a rival, and the friend's store could hold keys this test says are absent.
  std::remove(mine.c_str());
  std::remove(friends.c_str());
  Prefs::Open(mine);
  Prefs::SetFloat("highScoreLevel3", 8.5f);
  Prefs::SetBlob("ghostLevel3", SomeRun(3).Encode());
  Prefs::SetFloat("highScoreLevel5", 2000.f);
  Prefs::SetBlob("ghostLevel5", "");  // a best too long to keep its flight
  Prefs::Close();

  // Level 5 has a time but no flight to send. That is status 1, as for a level with nothing
  // stored; a bad argument or a refused code gives 2.
  const test::RunResult none = test::RunBinary("ghost export 5 --prefs '" + mine + "'");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no ghost of level 5"), std::string::npos) << none.err;

  const test::RunResult out = test::RunBinary("ghost export 3 --prefs '" + mine + "'");
  ASSERT_EQ(out.status, 0) << out.err;
  ASSERT_EQ(out.out.back(), '\n');
  // The first newline found is also the last character, so there is exactly one line.
  EXPECT_EQ(out.out.find('\n'), out.out.size() - 1) << "one line";
  // Written just as printed, newline included, so the import has to accept a code with its line
  // ending.
  test::WriteFile(codeFile, out.out);

  const test::RunResult viaFile = test::RunBinary("ghost import '" + codeFile + "' --prefs '" + friends + "'");
  ASSERT_EQ(viaFile.status, 0) << viaFile.err;
  EXPECT_NE(viaFile.out.find("8.50 s run of level 3"), std::string::npos) << viaFile.out;
  // The same code goes into the same store a second time, so this import must find the rival the
  // first one left and say that it replaces it.
  const test::RunResult viaStdin = test::RunBinary("ghost import - --prefs '" + friends + "'", out.out);
  ASSERT_EQ(viaStdin.status, 0) << viaStdin.err;
  EXPECT_NE(viaStdin.out.find("replacing"), std::string::npos) << viaStdin.out;

  Prefs::Open(friends);
  GhostRun rival;
  std::string why;
  // The import command names no level: the key's 3 comes from the code itself.
  EXPECT_TRUE(GhostRun::Decode(Prefs::GetBlob("rivalGhostLevel3"), rival, why)) << why;
  EXPECT_EQ(rival.splits, SomeRun(3).splits);
  EXPECT_FALSE(Prefs::HasKey("ghostLevel3")) << "a friend's run is a rival, never your own best";
  EXPECT_FALSE(Prefs::HasKey("highScoreLevel3"));
  Prefs::Close();
}

TEST(GhostCommand, RefusedCodesAndMissingGhostsChangeNothing) {
  const std::string store = test::TempPath("records.sqlite3");
  std::remove(store.c_str());
  std::string damaged = SomeRun(2).ToCode();
  // Flipping the lowest bit of one character in the middle keeps the length and the leading format
  // mark, so the refusal has to come from the damage check.
  damaged[damaged.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::string args, stdinText;
    int status;
    const char* err;
  };
  // Status 2 marks a refused code or argument, 1 a proper request with nothing to give. The
  // oversized text has no format mark either, yet must be called too long, so length is judged
  // before format.
  const Case cases[] = {
      {"damaged", "ghost import -", damaged, 2, "refused: the ghost is damaged"},
      {"another version", "ghost import -", "gfghost9:AAAA", 2, "format 9"},
      {"not a code", "ghost import -", "hello\n", 2, "not a ghost code"},
      {"oversized", "ghost import -", std::string(GhostRun::kMaxCodeLength + 10, 'A'), 2, "too long"},
      {"unreadable file", "ghost import /nonexistent/code.txt", "", 2, "cannot read"},
      {"nothing to export", "ghost export 4", "", 1, "no ghost of level 4"},
      {"no such level", "ghost export 0", "", 2, "LEVEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::RunResult r = test::RunBinary(c.args + " --prefs '" + store + "'", c.stdinText);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The store was removed before the loop and no case may bring it back, exports included:
    // looking for a ghost in a missing store must not create one.
    EXPECT_FALSE(std::filesystem::exists(store)) << "the records file was created";
  }
}

// Both exports read a store the same way: a file that is not a records
// database is named, and left exactly as it was.
TEST(GhostCommand, ExportsReportAStoreTheyCannotReadAndLeaveIt) {
  const std::string junk = test::TempPath("junk.sqlite3");
  test::WriteFile(junk, "not a database, but someone's notes\n");
  for (const char* command : {"ghost export 1", "run export 1"}) {
    SCOPED_TRACE(command);
    const test::RunResult r = test::RunBinary(std::string(command) + " --prefs '" + junk + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not a readable records database"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The file is written once, before the loop, so the second command meets whatever the first
    // one left.
    EXPECT_EQ(test::ReadFile(junk), "not a database, but someone's notes\n");
  }
}

// Well-formed and checksummed, but of a flight no ship flies: the checks
// look at what the steps say, not at what the code claims.
TEST(GhostCommand, CodesNoShipCouldFlyAreRefusedWithTheirReason) {
  const std::string store = test::TempPath("records.sqlite3");
  std::remove(store.c_str());
  struct Case {
    const char* name;
    // Changes a fresh run before it is encoded, so the checksum fits the spoiled flight and cannot
    // be what refuses it.
    void (*spoil)(GhostRun&);
    const char* err;  // empty: stored
  };
  // Each row breaks one rule by known amounts. Shortening the finish to 8.40 s moves the last
  // split along with it, so the steps, which still end at 8.5 s, are what disagrees.
  const Case cases[] = {
      {"as flown", [](GhostRun&) {}, ""},
      {"a finish 0.05 s after its steps", [](GhostRun& r) { r.finishTime += 0.05f; }, "not the 8.55 s it claims"},
      {"a finish before its steps end", [](GhostRun& r) { r.splits.back() = r.finishTime -= 0.1f; },
       "not the 8.40 s it claims"},
      {"a last pick-up before the finish", [](GhostRun& r) { r.splits.back() = 7.f; }, "does not end its 8.50 s run"},
      {"16 km in one step", [](GhostRun& r) { r.samples[200].position.x += 16000.f; },
       "no game could fly it: it moves"},
      {"off at 50 m/s from the start",
       [](GhostRun& r) {
         // One metre per step of 0.02 s is 50 m/s, reached in the very first step from rest.
         for (size_t k = 0; k < r.samples.size(); ++k) r.samples[k].position.y = static_cast<float>(k);
       },
       "no game could fly it: it moves 50 m/s at 0.02 s"},
      {"a jolt no thrust gives",
       [](GhostRun& r) {
         // Sideways motion starts at once after sample 300: 0.2 m per step is 10 m/s, gained
         // within 0.02 s, which makes 500 m/s^2.
         for (size_t k = 300; k < r.samples.size(); ++k) r.samples[k].position.x += 0.2f * static_cast<float>(k - 300);
       },
       "no game could fly it: it changes speed by 500 m/s^2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GhostRun run = SomeRun(2);
    c.spoil(run);
    const test::RunResult r = test::RunBinary("ghost import - --prefs '" + store + "'", run.ToCode());
    // The unspoiled run is the control: it takes the same path and is stored, so the refusals come
    // from what each row changed.
    if (*c.err == '\0') {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // One line means one reason, even for a flight that breaks several rules, as a 16 km jump does
    // in both speed and acceleration.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace gf
