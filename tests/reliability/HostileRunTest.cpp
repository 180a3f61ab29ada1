// The command line and the world around a run, turned hostile: outputs that
// cannot be written, limits, unreadable or endless input, and paths that
// point at the player's records. Each is a message and a documented exit
// status (2 refused before the run, 4 an output that could not be written),
// never a signal death, an abort, silence, or a truncated records file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "ReliabilityKit.h"

namespace gf::reliability {
namespace {

// `nest N` prints a JSON object holding arrays nested N levels deep.
constexpr const char* kNest =
    "nest() { printf '{\"x\":'; head -c $1 /dev/zero | tr '\\0' '['; head -c $1 /dev/zero | tr '\\0' ']'; echo '}'; "
    "}\n";

// Through bash, for redirections, pipes and limits; $G is the game, $D the
// scratch folder (and the working folder), both paths without spaces.
RunResult Shell(const ScratchDir& dir, const std::string& line) {
  const fs::path script = dir / "run.sh", out = dir / "out", err = dir / "err";
  WriteText(script, "set -o pipefail\nG='" + std::string(GF_BINARY) + "'\nD='" + dir.path().string() +
                        "'\ncd \"$D\"\nexport ALSOFT_DRIVERS=null\n" + kNest + line + "\n");
  const int raw =
      std::system(("bash '" + script.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = ReadText(out);
  r.err = ReadText(err);
  return r;
}

struct Case {
  const char* name;
  const char* command;  // run in the scratch folder, which holds records.sqlite3
  int status;
  const char* message;  // the one line on stderr holds this
  size_t lines = 1;     // a usage error adds "Run with --help ..."
};

// The store holds a record before each case; the refused ones must leave
// its bytes exactly as they were.
const Case kCases[] = {
    // Outputs that cannot be written.
    {"TraceIntoAFullDevice", "$G --headless --autopilot --seconds 20 --prefs records.sqlite3 --trace /dev/full", 4,
     "gazeflight: cannot write the trace to /dev/full (No space left on device); the run ends here"},
    {"TraceOnAFullStdout", "$G --headless --autopilot --seconds 20 --prefs records.sqlite3 --trace - >/dev/full", 4,
     "gazeflight: cannot write the trace to standard output (No space left on device); the run ends here"},
    {"TraceIntoAMissingFolder", "$G --headless --frames 2 --prefs records.sqlite3 --trace no/such/trace.jsonl", 4,
     "gazeflight: cannot write the trace to no/such/trace.jsonl (No such file or directory)"},
    {"TraceIntoAClosedPipe", "$G --headless --autopilot --seconds 100 --prefs records.sqlite3 --trace - | true", 4,
     "(Broken pipe); the run ends here"},
    {"HelpOnAFullStdout", "$G --help >/dev/full", 4,
     "gazeflight: cannot write to standard output (No space left on device)"},
    // Limits.
    {"TracePastAFileSizeLimit",
     "ulimit -f 64 && $G --headless --autopilot --seconds 200 --prefs records.sqlite3 --trace big.jsonl", 4,
     "gazeflight: cannot write the trace to big.jsonl (File too large); the run ends here"},
    {"EndlessInputScript", "$G --headless --frames 2 --prefs records.sqlite3 --input /dev/zero", 2,
     "/dev/zero: the input script is larger than 4 MiB"},
    {"ClosedStdinAsTheScript", "$G --headless --frames 2 --prefs records.sqlite3 --input - <&-", 2,
     "<stdin>: cannot read the input script (Bad file descriptor)"},
    {"AFolderAsStdin", "$G --headless --frames 2 --prefs records.sqlite3 --input - </", 2,
     "<stdin>: cannot read the input script (Is a directory)"},
    // Paths that hit the player's records.
    {"TraceOverTheRecords", "$G --headless --frames 2 --prefs records.sqlite3 --trace ./records.sqlite3", 2,
     "gazeflight: --trace './records.sqlite3' is the records file; choose another file"},
    {"TraceOverTheRecordsByAnotherName",
     "$G --headless --frames 2 --prefs records.sqlite3 --trace $D/../$(basename $D)/records.sqlite3", 2,
     "is the records file; choose another file"},
    {"TraceOverTheRecordsLog", "$G --headless --frames 2 --prefs records.sqlite3 --trace records.sqlite3-wal", 2,
     "is the records file (its wal); choose another file"},
    {"ScreenshotOverTheRecords", "$G --frames 2 --prefs records.sqlite3 --screenshot records.sqlite3", 2,
     "gazeflight: --screenshot 'records.sqlite3' is the records file; choose another file"},
    {"TraceOverTheDefaultRecords",
     "GAZEFLIGHT_PREFS=$D/records.sqlite3 $G --headless --frames 2 --trace records.sqlite3", 2,
     "is the records file; choose another file"},
    {"EmptyRecordsPath", "$G --headless --frames 2 --prefs ''", 2,
     "gazeflight: --prefs: expected a file name, got \"\"", 2},
    {"EmptyRecordsPathToReport", "$G records --prefs ''", 2, "gazeflight: --prefs: expected a file name, got \"\"", 2},
    // Every file the run owns is apart from every other: settings, records
    // (and SQLite's files beside them), trace, screenshot, the input script.
    {"EmptySettingsPath", "$G --headless --frames 2 --prefs records.sqlite3 --settings ''", 2,
     "gazeflight: --settings: expected a file name, got \"\"", 2},
    {"EmptySettingsPathToReport", "$G settings --settings ''", 2,
     "gazeflight: --settings: expected a file name, got \"\"", 2},
    {"SettingsOverTheRecords", "$G --headless --frames 2 --prefs records.sqlite3 --settings ./records.sqlite3", 2,
     "gazeflight: --settings './records.sqlite3' is the records file; choose another file"},
    {"SettingsOverTheRecordsLog", "$G --headless --frames 2 --prefs records.sqlite3 --settings records.sqlite3-shm", 2,
     "is the records file (its shm); choose another file"},
    {"DefaultSettingsOverTheDefaultRecords",
     "GAZEFLIGHT_PREFS=$D/records.sqlite3 GAZEFLIGHT_SETTINGS=$D/records.sqlite3 $G --headless --frames 2", 2,
     "records.sqlite3' is the records file; choose another file"},
    {"SettingsSetOverTheRecords",
     "GAZEFLIGHT_PREFS=$D/records.sqlite3 $G settings --settings records.sqlite3 set volume 0.5", 2,
     "gazeflight: --settings 'records.sqlite3' is the records file; choose another file"},
    {"SettingsReportOfTheRecords", "GAZEFLIGHT_PREFS=$D/records.sqlite3 $G settings --settings records.sqlite3", 2,
     "is the records file; choose another file"},
    // Named apart from this run's records, but a records store all the same:
    // left alone, never moved aside as a damaged settings file.
    {"SettingsThatAreAnotherRecordsFile", "$G --headless --frames 2 --prefs other.sqlite3 --settings records.sqlite3",
     0, "gazeflight: warning: the settings file records.sqlite3 is a records store, not settings; using the defaults"},
    {"TraceOverTheSettings", "$G --headless --frames 2 --prefs records.sqlite3 --settings s.json --trace ./s.json", 2,
     "gazeflight: --trace './s.json' is the settings file; choose another file"},
    {"TraceOverTheInputScript",
     "echo '1 press' > in.txt && $G --headless --frames 2 --prefs records.sqlite3 --input in.txt --trace in.txt", 2,
     "gazeflight: --trace 'in.txt' is the input script; choose another file"},
    {"ScreenshotOverTheTrace", "$G --frames 2 --prefs records.sqlite3 --trace t.jsonl --screenshot t.jsonl", 2,
     "gazeflight: --screenshot 't.jsonl' is the trace; choose another file"},
    // Input over its caps: nesting and size, in every file the game reads.
    {"SettingsNestedTooDeepReported", "nest 200000 > s.json && $G settings --settings s.json", 0,
     "gazeflight: warning: the settings file s.json is damaged (nested deeper than 256 levels); the game will move it "
     "aside"},
    {"SettingsNestedTooDeep",
     "nest 200000 > s.json && $G --headless --frames 2 --prefs records.sqlite3 --settings "
     "s.json && test -f s.json.corrupt-1",
     0, "the settings file s.json is damaged (nested deeper than 256 levels); moved it to s.json.corrupt-1"},
    {"SettingsSetOnATooDeepFile",
     "nest 200000 > s.json && $G settings --settings s.json set volume 0.5 && "
     "grep -q 0.5 s.json",
     0, "the settings file s.json is damaged (nested deeper than 256 levels); moved it to s.json.corrupt-1"},
    {"SettingsOfThreeGiB",
     "truncate -s 3G s.json && $G --headless --frames 2 --prefs records.sqlite3 --settings s.json && test -f "
     "s.json.corrupt-1",
     0, "the settings file s.json is damaged (larger than 1 MiB); moved it to s.json.corrupt-1"},
    {"SettingsOfThreeGiBReported", "truncate -s 3G s.json && $G settings --settings s.json", 0,
     "the settings file s.json is damaged (larger than 1 MiB); the game will move it aside"},
    {"SceneOfThreeGiB",
     "truncate -s 3G big.json && $G --headless --frames 2 --prefs records.sqlite3 --scene ./big.json", 3,
     "gazeflight: ./big.json: cannot read the scene file (larger than 64 MiB)"},
    {"GhostCodeOfThreeGiB", "truncate -s 3G g.txt && $G ghost import g.txt --prefs records.sqlite3", 2,
     "the ghost code is too long"},
    {"InputScriptOfThreeGiB",
     "truncate -s 3G in.txt && $G --headless --frames 2 --prefs records.sqlite3 --input in.txt", 2,
     "in.txt: the input script is larger than 4 MiB"},
    {"ScreenshotAfterTheRunEnds", "$G --seconds 2 --at 5 --screenshot shot.png --prefs records.sqlite3", 2,
     "gazeflight: --at 5 is after the run ends (--seconds 2)"},
};

class HostileRun : public ::testing::TestWithParam<Case> {};

TEST_P(HostileRun, IsOneMessageAndADocumentedStatusAndTheRecordsStayWhole) {
  const Case& c = GetParam();
  ScratchDir dir;
  const fs::path store = dir / "records.sqlite3";
  MakeStore(store, {{"highScoreLevel1", 42.f}, {"progressLevel1", 2}});
  const std::string before = ReadText(store);

  const RunResult r = Shell(dir, c.command);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(Count(r.err, "\n"), c.lines) << r.err;
  if (c.status == 2) {
    EXPECT_EQ(ReadText(store), before);
  }
  const auto records = ReadStoreFromOutside(store);
  ASSERT_TRUE(records) << "the records file is still ours";
  EXPECT_LE(records->at("highScoreLevel1"), 42.f);

  // A trace cut short holds whole lines only, every one of them JSON.
  for (const char* name : {"big.jsonl"}) {
    if (!fs::exists(dir / name)) continue;
    const std::string trace = ReadText(dir / name);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
      EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit SQLite puts on a path is said, not hidden behind "No such file
// or directory"; nothing is created on the way.
TEST(HostileRunPaths, ARecordsPathPastTheStoresLimitSaysWhatTheLimitIs) {
  ScratchDir dir;
  const std::string deep = (dir / std::string(200, 'd') / std::string(200, 'e') / std::string(200, 'f')).string();
  const std::string store = deep + "/records.sqlite3";
  RunResult r = Shell(dir, "$G --headless --frames 2 --prefs '" + store + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("characters long, and the records store allows at most 512"), std::string::npos) << r.err;
  EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
  EXPECT_FALSE(fs::exists(dir / std::string(200, 'd')));

  fs::create_directories(deep);
  WriteText(store, "");
  r = Shell(dir, "$G records --prefs '" + store + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("allows at most 512"), std::string::npos) << r.err;
}

// The autopilot and a screenshot run are not the player: without a records
// path of their own they keep their records beside the player's, never in
// them; a path given (flag or environment) is used as given.
TEST(HostileRunPaths, RunsThePlayerDoesNotFlyKeepTheirRecordsApart) {
  ScratchDir dir;
  const std::string env = "unset GAZEFLIGHT_PREFS; export XDG_DATA_HOME=$D/data; ";
  RunResult r = Shell(dir, env + "$G --headless --autopilot --start-level 1 --seconds 14");
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path folder = dir / "data" / "gazeflight";
  EXPECT_FALSE(fs::exists(folder / "records.sqlite3")) << "the autopilot wrote the player's records";
  const auto apart = ReadStoreFromOutside(folder / "autopilot-records.sqlite3");
  ASSERT_TRUE(apart);
  EXPECT_GT(apart->count("highScoreLevel1"), 0u);

  r = Shell(dir, env +
                     "$G --headless --autopilot --start-level 1 --seconds 14 --prefs mine.sqlite3 && "
                     "GAZEFLIGHT_PREFS=$D/env.sqlite3 $G --headless --racing --start-level 1 --seconds 14");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* given : {"mine.sqlite3", "env.sqlite3"}) {
    const auto records = ReadStoreFromOutside(dir / given);
    ASSERT_TRUE(records) << given;
    EXPECT_GT(records->count("highScoreLevel1"), 0u) << given;
  }
  EXPECT_FALSE(fs::exists(folder / "records.sqlite3"));
}

}  // namespace
}  // namespace gf::reliability
