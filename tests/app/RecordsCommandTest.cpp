// `gazeflight records`: the store's best times and medals, by level number.
#include "app/RecordsCommand.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/RunBinary.h"
#include "engine/prefs/Prefs.h"
#include "play/GhostRun.h"

namespace gf {
namespace {

// Checks a report of best times, medals, attempts and recorded runs, both as a table and as JSON.
// Before each test the fixture builds a small store at `path` and closes it, so the command under
// test opens the file itself. Some tests call the command in-process through `Print`; others start
// the built binary, where exit status, error text and effects on disk can be seen.
class RecordsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    path = test::TempPath("records.sqlite3");
    // A store left by an earlier test could add rows of its own. The result is ignored because
    // there may be no file to remove.
    std::remove(path.c_str());
    Prefs::Open(path);
    Prefs::SetFloat("highScoreLevel2", 12.345f);
    Prefs::SetInt("progressLevel2", 3);
    Prefs::SetFloat("highScoreLevel10", 40.5f);
    Prefs::SetInt("progressLevel10", 1);
    Prefs::SetInt("progressLevel3", 2);  // a medal with no time
    Prefs::SetFloat("currentScore", 9.f);
    Prefs::SetInt("progressLevelX", 1);        // not a level: ignored
    Prefs::SetFloat("highScoreLevel07", 1.f);  // nor is this
    Prefs::SetInt("attemptsLevel2", 5);
    Prefs::SetInt("finishesLevel2", 4);
    Prefs::SetInt("attemptsLevel4", 2);  // tried, never finished
    GhostRun ghost;
    ghost.level = 2;
    ghost.finishTime = 12.345f;
    // The JSON reports a ghost by its sample count, so this size comes back as `"ghost":617` for
    // level 2.
    ghost.samples.resize(617);
    Prefs::SetBlob("ghostLevel2", ghost.Encode());
    Prefs::SetBlob("ghostLevel10", "damaged");  // counts as none
    Prefs::EndFrame();
    Prefs::Close();
  }
  // Runs the command in-process and returns its standard output. A non-zero status fails the
  // calling test, but the error text is dropped.
  std::string Print(bool json) {
    std::ostringstream out, err;
    EXPECT_EQ(RunRecords({path, json}, out, err), 0);
    return out.str();
  }
  std::string path;
};

// A level gets a row if any one of its keys is present: level 3 has only a medal, level 4 only
// attempts. Order is numeric, so 10 follows 4, where sorting by text would put it first. Times are
// rounded to two decimals, 12.345 to 12.35.
TEST_F(RecordsCommand, PrintsATableInLevelOrder) {
  EXPECT_EQ(Print(false),
            "Level   Best time  Medal    Attempts  Finishes\n"
            "2           12.35  gold            5         4\n"
            "3               -  silver          0         0\n"
            "4               -  none            2         0\n"
            "10          40.50  bronze          0         0\n");
}

// JSON keeps the unrounded time and uses null where the table prints a dash. The damaged ghost of
// level 10 counts as 0 samples.
TEST_F(RecordsCommand, PrintsJson) {
  EXPECT_EQ(
      Print(true),
      R"({"levels":[{"level":2,"bestTime":12.345,"medal":3,"medalName":"gold","attempts":5,"finishes":4,"ghost":617,"run":0},)"
      R"({"level":3,"bestTime":null,"medal":2,"medalName":"silver","attempts":0,"finishes":0,"ghost":0,"run":0},)"
      R"({"level":4,"bestTime":null,"medal":0,"medalName":"none","attempts":2,"finishes":0,"ghost":0,"run":0},)"
      R"({"level":10,"bestTime":40.5,"medal":1,"medalName":"bronze","attempts":0,"finishes":0,"ghost":0,"run":0}]})"
      "\n");
}

// A friend's imported run is named with its time, also on a level the
// player never played; a rival that does not decode is left out.
TEST_F(RecordsCommand, NamesAnImportedRival) {
  // Adds to the store that `SetUp` filled, so level 2 keeps its records while gaining an
  // undecodable rival.
  Prefs::Open(path);
  GhostRun rival;
  rival.level = 7;
  rival.finishTime = 21.5f;
  rival.samples.resize(10);
  Prefs::SetBlob("rivalGhostLevel7", rival.Encode());
  Prefs::SetBlob("rivalGhostLevel2", "damaged");
  Prefs::EndFrame();
  Prefs::Close();
  const std::string table = Print(false);
  EXPECT_NE(table.find("7               -  none            0         0\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\nLevel 7 has a rival to race, imported: 21.50\n"), std::string::npos) << table;
  EXPECT_EQ(table.find("Level 2 has a rival"), std::string::npos) << table;
  const nlohmann::json levels = nlohmann::json::parse(Print(true))["levels"];
  for (const nlohmann::json& l : levels) {
    // The key must be absent, not null, on the other levels, including level 2 with its damaged
    // rival.
    EXPECT_EQ(l.contains("rival"), l["level"] == 7) << l;
    if (l["level"] == 7) {
      EXPECT_EQ(l["rival"], 21.5);
    }
  }
}

TEST_F(RecordsCommand, TheBinaryPrintsTheSameStore) {
  const test::RunResult r = test::RunBinary("records --json --prefs '" + path + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Print(true));
}

// A report: a missing or damaged store is said in one line, and nothing on
// disk is created, changed or moved, whatever state the store is in.
TEST_F(RecordsCommand, ReportsOnTheStoreWithoutTouchingIt) {
  namespace fs = std::filesystem;
  const fs::path dir = test::TempPath("dir");
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Maps each path under `dir` to its contents, so a new, removed or altered entry makes two
  // listings differ.
  auto listing = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) files[e.path().string()] = test::ReadFile(e.path());
    return files;
  };
  struct Case {
    const char* name;
    std::string bytes;  // of the store; empty: no file
    int status;
    const char* out;
    const char* err;
  };
  // The missing case comes first, while `sub` does not exist yet, so a folder made by the command
  // would show up in the listing too.
  const Case cases[] = {
      {"missing", "", 0, "No records yet (there is no records file at", ""},
      {"ours", test::ReadFile(path), 0, "Level   Best time  Medal    Attempts  Finishes\n2  ", ""},
      {"damaged", std::string(3000, '\x5a'), 3, "",
       "is not a readable records database (file is not a database); it was left as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path store = dir / "sub" / c.name;
    if (!c.bytes.empty()) {
      fs::create_directories(store.parent_path());
      test::WriteFile(store, c.bytes);
    }
    const auto before = listing();
    const test::RunResult r = test::RunBinary("records --prefs '" + store.string() + "'");
    EXPECT_EQ(r.status, c.status) << r.err;
    // `rfind` from position 0 tests for a prefix, so the store's path, which varies, need not be
    // spelled out.
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    if (*c.err) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(listing(), before);
  }
  fs::remove_all(dir);
}

// Every write to `/dev/full` fails with "No space left on device", which stands in for a full
// disk.
TEST_F(RecordsCommand, AFullStandardOutputIsAnError) {
  for (const char* json : {"", " --json"}) {
    const std::string err = test::TempPath("stderr");
    const int raw = std::system(
        (std::string("'") + GF_BINARY + "' records" + json + " --prefs '" + path + "' >/dev/full 2>'" + err + "'")
            .c_str());
    // `std::system` returns a wait status, so the exit code 4 can be read only once `WIFEXITED`
    // holds.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 4) << raw;
    EXPECT_EQ(test::ReadFile(err),
              "gazeflight: cannot write the records to standard output (No space left on device)\n");
  }
}

}  // namespace
}  // namespace gf
