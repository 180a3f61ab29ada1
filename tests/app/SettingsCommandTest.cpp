// `gazeflight settings`: printing changes no file, setting checks the key
// and range before it touches anything, and a run picks the file up.
#include <gtest/gtest.h>

#include "engine/prefs/Settings.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "app/RunBinary.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using test::RunBinary;

// The scratch file is removed first, so the last check can tell that neither the table nor the
// JSON form made one.
TEST(SettingsCommand, PrintsTheDefaultsWithoutCreatingAFile) {
  const std::string file = test::TempPath("settings.json");
  fs::remove(file);
  const test::RunResult table = RunBinary("settings --settings '" + file + "'");
  ASSERT_EQ(table.status, 0) << table.err;
  // The spacing is part of what is tested: keys fill 18 columns, and values fill 12, which is
  // "controller" (10) plus a gap of two.
  EXPECT_NE(table.out.find("gazeFillTime      2           1 to 3"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("pointWith         controller  head|controller"), std::string::npos) << table.out;
  const test::RunResult json = RunBinary("settings --json --settings '" + file + "'");
  ASSERT_EQ(json.status, 0) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  // The count ties the output to the program's own key list, so a key left out of the JSON fails
  // here.
  EXPECT_EQ(j.size(), Settings::Keys().size());
  EXPECT_EQ(j["selectByClick"], false);
  // Types count too: "30" matches only a JSON string, while 75 matches a number, whole or
  // floating.
  EXPECT_EQ(j["snapTurn"], "30");
  EXPECT_EQ(j["fieldOfView"], 75);
  EXPECT_FALSE(fs::exists(file));
}

TEST(SettingsCommand, SetChecksBeforeItWrites) {
  const std::string file = test::TempPath("settings.json");
  fs::remove(file);
  // Each set is a process of its own, so the second has to read the file and keep the first one's
  // value. 1.25 has an exact binary form, so it can be compared with == below.
  ASSERT_EQ(RunBinary("settings --settings '" + file + "' set gazeFillTime 1.25").status, 0);
  ASSERT_EQ(RunBinary("settings --settings '" + file + "' set selectByClick true").status, 0);
  const std::string before = test::ReadFile(file);
  struct Row {
    const char *args, *message;
  } const rows[] = {
      {"set gazeFillTime 4", "gazeFillTime must be a number from 1 to 3 (got \"4\")"},
      {"set volume -0", ""},  // in range: accepted
      {"set fieldOfView 49.9", "fieldOfView must be a number from 50 to 100"},
      {"set speed 3", "unknown setting \"speed\""},
      {"set invertY 2", "invertY must be true or false"},
  };
  // Every row runs against the same file, and an accepted one may rewrite it, so the values are
  // checked once after the loop.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const test::RunResult got = RunBinary(std::string("settings --settings '") + file + "' " + r.args);
    // A row without a message is one that must be accepted; the rest of the loop body is for
    // refusals.
    if (!*r.message) {
      EXPECT_EQ(got.status, 0) << got.err;
      continue;
    }
    EXPECT_EQ(got.status, kExitUsage) << r.args;
    EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
  }
  // The refused 4 and 49.9 left no mark. fieldOfView was never set with success, yet it is present
  // at 75: a set writes defaults out as well.
  const auto j = nlohmann::json::parse(test::ReadFile(file));
  EXPECT_EQ(j["gazeFillTime"], 1.25);
  EXPECT_EQ(j["selectByClick"], true);
  EXPECT_EQ(j["fieldOfView"], 75);
  fs::remove(file);
}

// A bad value in the file only earns a warning and the run goes on with status 0, while a bad
// value on the command line stops it as a usage error.
TEST(SettingsCommand, ARunReadsTheFileAndRefusesBadOverrides) {
  const std::string file = test::TempPath("settings.json");
  test::WriteFile(file, "{\"gazeFillTime\": 9}");
  const test::RunResult warned = RunBinary("--headless --frames 1 --settings '" + file + "'");
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("gazeFillTime must be a number from 1 to 3"), std::string::npos) << warned.err;
  const test::RunResult refused = RunBinary("--headless --frames 1 --field-of-view 200");
  EXPECT_EQ(refused.status, kExitUsage);
  EXPECT_NE(refused.err.find("fieldOfView must be a number from 50 to 100"), std::string::npos) << refused.err;
  fs::remove(file);
}

// The board's settings: text, checked by the board's own rules, and kept
// out of the file until set, so a player who never names a board keeps the
// file byte for byte.
TEST(SettingsCommand, BoardSettingsAreCheckedAndWrittenOnlyOnceSet) {
  const std::string file = test::TempPath("settings.json");
  fs::remove(file);
  ASSERT_EQ(RunBinary("settings --settings '" + file + "' set volume 0.5").status, 0);
  // Kept byte for byte, as the refused sets below must leave exactly this text, not just equal
  // values.
  const std::string plain = test::ReadFile(file);
  EXPECT_EQ(plain.find("server"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("playerName"), std::string::npos) << plain;

  // The single quotes are for the shell that RunBinary goes through; the program gets the bare
  // value.
  struct Row {
    const char *args, *message;
  } const rows[] = {
      {"set playerName 'x.y'", "playerName: a name may hold only letters"},
      {"set playerName 'admin'", "playerName: that name is not available"},
      {"set server 'ftp://x'", "server: the address must start with http:// or https://"},
      {"set server 'https://me:pw@board.example'", "must not hold a name or password"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const test::RunResult got = RunBinary(std::string("settings --settings '") + file + "' " + r.args);
    EXPECT_EQ(got.status, kExitUsage) << r.args;
    EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
  }
  EXPECT_EQ(test::ReadFile(file), plain);

  ASSERT_EQ(RunBinary("settings --settings '" + file + "' set playerName '  Zoë K '").status, 0);
  ASSERT_EQ(RunBinary("settings --settings '" + file + "' set server 'HTTP://127.0.0.1:8480/'").status, 0);
  const auto j = nlohmann::json::parse(test::ReadFile(file));
  // Values are stored tidied: outer spaces go but the inner one stays, the scheme is put in lower
  // case and the closing slash is dropped.
  EXPECT_EQ(j["playerName"], "Zoë K");
  EXPECT_EQ(j["server"], "http://127.0.0.1:8480");
  const test::RunResult table = RunBinary("settings --settings '" + file + "'");
  EXPECT_NE(table.out.find("playerName        Zoë K"), std::string::npos) << table.out;
  // A value wider than its column widens the column: the ranges still line up.
  auto line = [&](const std::string& start) {
    // The leading newline ties the match to the start of a row. With no match, npos + 1 wraps to 0
    // and the table's first line comes back.
    const size_t at = table.out.find("\n" + start) + 1;
    return table.out.substr(at, table.out.find('\n', at) - at);
  };
  const std::string server = line("server "), volume = line("volume ");
  // 23 is the address's 21 characters plus the gap of two. After the 18 key columns the
  // description starts at 41, where "controller" as the widest value would put it at 30.
  const size_t serverDescription = server.find("http://127.0.0.1:8480  ") + 23;
  EXPECT_NE(server[serverDescription], ' ') << table.out;
  EXPECT_EQ(volume.find("0 to 1"), serverDescription) << table.out;

  ASSERT_EQ(RunBinary("settings --settings '" + file + "' set server ''").status, 0);
  // Asking for the key itself tells a setting that has left the file from one stored with an empty
  // value.
  EXPECT_FALSE(nlohmann::json::parse(test::ReadFile(file)).contains("server"));
  fs::remove(file);
}

}  // namespace
}  // namespace gf

namespace gf {
namespace {

// Through the real scene: a row of the settings panel changes the file, and
// the next run starts with it.
TEST(SettingsCommand, ThePanelSavesForTheNextRun) {
  // The script holds the settings bar for 2.3 s, longer than the default fill time of 2 s. One
  // press of Less then takes gazeFillTime from 2 to 1.75, and the toggle turns invertY on.
  const std::string file = test::TempPath("settings.json"), prefs = test::TempPath("prefs.sqlite3"),
                    script = test::TempPath("script"), trace = test::TempPath("trace");
  fs::remove(file);
  test::WriteFile(script, R"(0.5 lookat /Menus/Start/SettingsBar
0.6 press
2.9 release
5.0 lookat /Menus/Settings/gazeFillTime/Less
5.1 press
6.3 release
6.5 lookat /Menus/Settings/invertY/Toggle
6.6 press
7.8 release
8.0 quit
)");
  const test::RunResult r = RunBinary("--headless --input '" + script + "' --trace '" + trace + "' --prefs '" + prefs +
                                      "' --settings '" + file + "'");
  // This has to stop the test on failure: ReadFile returns empty text for a missing file, and
  // parsing that would throw.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string t = test::ReadFile(trace);
  // The change is followed through each stage: the traced event, the label on the panel, the saved
  // file, and a new process that reads it.
  EXPECT_NE(t.find(R"("ev":"setting","key":"gazeFillTime","value":1.75)"), std::string::npos) << t;
  EXPECT_NE(t.find(R"("text":"1.75 s")"), std::string::npos);
  const auto j = nlohmann::json::parse(test::ReadFile(file));
  EXPECT_EQ(j["gazeFillTime"], 1.75);
  EXPECT_EQ(j["invertY"], true);
  const test::RunResult shown = RunBinary("settings --json --settings '" + file + "'");
  EXPECT_EQ(nlohmann::json::parse(shown.out)["gazeFillTime"], 1.75);
  for (const std::string& f : {file, prefs, script, trace}) fs::remove(f);
}

}  // namespace
}  // namespace gf
