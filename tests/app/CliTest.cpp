// The command line: what each flag sets, and which lines are refused with
// the usage status before anything runs.
#include "app/Cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "app/RunBinary.h"

namespace gf {
namespace {

// Feeds argument lists to ParseCommandLine in process and checks the CommandLine it returns: the
// command chosen, the option struct that belongs to that command, and for refused lines the exit
// code and the message. Parse puts the program name in front, since the parser expects it as
// argv[0], and catches both output streams in strings; the error text is handed back when the
// caller passes errText. The last two tests start the built binary instead, to show that the
// parser's output and status reach the shell.
CommandLine Parse(std::vector<const char*> args, std::string* errText = nullptr) {
  args.insert(args.begin(), "gazeflight");
  std::ostringstream out, err;
  CommandLine cl = ParseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
  if (errText) *errText = err.str();
  return cl;
}

TEST(Cli, FlagsFillTheRunOptions) {
  // Values differ from the defaults checked in the next test, such as 60 against 90 fps and
  // tests/x.json against main, so a flag that was parsed but dropped would show.
  const CommandLine cl = Parse({"--headless",
                                "--fps",
                                "60",
                                "--frames",
                                "12",
                                "--input",
                                "-",
                                "--trace",
                                "-",
                                "--scene",
                                "tests/x.json",
                                "--prefs",
                                "p.db",
                                "--seed",
                                "42",
                                "--no-headset",
                                "--autopilot",
                                "--racing",
                                "--start-level",
                                "3",
                                "--comfort"});
  ASSERT_EQ(cl.command, CommandLine::Command::Run);
  const RunOptions& o = cl.run;
  EXPECT_TRUE(o.headless && o.noHeadset && o.autopilot && o.racing);
  // --comfort has no member of its own: it becomes a pair of setting key and text value, in the
  // same list the other settings flags fill.
  EXPECT_EQ(o.settings, (std::vector<std::pair<std::string, std::string>>{{"comfortVignette", "true"}}));
  EXPECT_FALSE(o.stereo);
  EXPECT_EQ(o.fps, 60.0);
  EXPECT_EQ(o.frames, 12);
  EXPECT_FALSE(o.seconds);
  EXPECT_EQ(o.inputFile, "-");
  EXPECT_EQ(o.traceFile, "-");
  EXPECT_EQ(o.scene, "tests/x.json");
  EXPECT_EQ(o.prefsPath, "p.db");
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.startLevel, 3);
}

TEST(Cli, DefaultsAreTheDesktopGameOnTheMainScene) {
  const CommandLine cl = Parse({});
  ASSERT_EQ(cl.command, CommandLine::Command::Run);
  EXPECT_FALSE(cl.run.headless);
  EXPECT_EQ(cl.run.scene, "main");
  EXPECT_EQ(cl.run.fps, 90.0);
  // A run given no limit and no level must be distinguishable from one that was, so these three
  // test false until their flag appears.
  EXPECT_FALSE(cl.run.frames || cl.run.seconds || cl.run.startLevel);
}

TEST(Cli, TheLensAndItsCoefficientsComeWithStereo) {
  // --lens needs --stereo and --lens-k1 needs --lens, as the refusals below show, so the
  // coefficients can't be tried on a shorter line.
  const CommandLine cl = Parse({"--stereo", "--lens", "--lens-k1", "0.3", "--lens-k2", "0.1", "--lens-chromatic",
                                "0.02", "--eye-separation", "0.06", "--antialias", "fxaa"});
  ASSERT_EQ(cl.command, CommandLine::Command::Run);
  EXPECT_TRUE(cl.run.stereo && cl.run.lens);
  // Compared to within a few units in the last place of a float, so it does not matter whether 0.3
  // was read as a float or narrowed from a double.
  EXPECT_FLOAT_EQ(cl.run.lensK1, 0.3f);
  EXPECT_FLOAT_EQ(cl.run.lensK2, 0.1f);
  EXPECT_FLOAT_EQ(cl.run.lensChromatic, 0.02f);
  EXPECT_FLOAT_EQ(cl.run.eyeSeparation, 0.06f);
  EXPECT_EQ(cl.run.antialias, "fxaa");
}

TEST(Cli, RecordsIsItsOwnCommand) {
  const CommandLine cl = Parse({"records", "--prefs", "r.db", "--json"});
  ASSERT_EQ(cl.command, CommandLine::Command::Records);
  // --prefs lands in the options of the command named first: here in records, in a plain run in
  // cl.run.
  EXPECT_EQ(cl.records.prefsPath, "r.db");
  EXPECT_TRUE(cl.records.json);
}

TEST(Cli, RefusesBadLinesWithTheUsageStatus) {
  struct Row {
    std::vector<const char*> args;
    const char* message;  // part of what the player is told
  };
  // The rows cover text that can't be read, flags that exclude or need each other, and values out
  // of range. A message is matched as a part, so a row holding just a flag name leaves the rest of
  // the wording free. Settings flags must name both the flag and the setting: --gaze-fill-time abc
  // is answered with gazeFillTime and its range, 1 to 3.
  const Row rows[] = {
      {{"--frames", "10", "--seconds", "2"}, "--frames excludes --seconds"},
      {{"--frames", "ten"}, "--frames"},
      {{"--warp"}, "--warp"},
      {{"--headless", "--fps", "0"}, "--fps must be between 10 and 10000"},
      {{"--headless", "--fps", "5"}, "--fps must be between 10 and 10000"},
      {{"--headless", "--frames", "-1"}, "--frames must be 0 or more"},
      {{"--headless", "--seconds", "-2"}, "--seconds must be 0 or more"},
      {{"--start-level", "0"}, "--start-level counts levels from 1"},
      {{"--at", "2"}, "--at"},
      {{"--headless", "--screenshot", "a.png"}, "--screenshot needs the desktop window"},
      {{"records", "--frames", "3"}, "--frames"},
      {{"--volume", "1.5"}, "--volume: volume must be a number from 0 to 1"},
      {{"--gaze-fill-time", "abc"}, "--gaze-fill-time: gazeFillTime must be a number from 1 to 3"},
      {{"settings", "set", "volume"}, "VALUE"},
      {{"--invert-y", "--no-invert-y"}, "excludes"},
      {{"--lens"}, "--lens requires --stereo"},
      {{"--stereo", "--lens-k1", "0.3"}, "--lens-k1 requires --lens"},
      {{"--stereo", "--lens", "--lens-k2", "3"}, "--lens-k2 must be between 0 and 2"},
      {{"--stereo", "--eye-separation", "0.5"}, "--eye-separation must be between 0 and 0.2 metres"},
      {{"--antialias", "blur"}, "--antialias"},
  };
  for (const Row& row : rows) {
    std::string err;
    const CommandLine cl = Parse(row.args, &err);
    // Several rows start with --headless or --stereo, so this name alone does not tell them apart;
    // the error text printed on a failed match does.
    SCOPED_TRACE(row.args.front());
    EXPECT_EQ(cl.command, CommandLine::Command::Exit);
    EXPECT_EQ(cl.exitCode, kExitUsage);
    EXPECT_NE(err.find(row.message), std::string::npos) << err;
  }
}

TEST(Cli, SettingsFlagsOverrideForOneRun) {
  // A --no- flag stores "false" under the positive key, so --no-camera-shake gives cameraShake,
  // false. Values stay text at this stage, 0.5 included.
  const CommandLine cl = Parse({"--invert-y", "--no-camera-shake", "--volume", "0.5", "--settings", "s.json"});
  ASSERT_EQ(cl.command, CommandLine::Command::Run);
  EXPECT_EQ(cl.run.settingsPath, "s.json");
  auto settings = cl.run.settings;
  // The order in which flags reach the list is not part of the contract. Pairs sort by key first,
  // which gives cameraShake, invertY, volume.
  std::sort(settings.begin(), settings.end());
  EXPECT_EQ(settings, (std::vector<std::pair<std::string, std::string>>{
                          {"cameraShake", "false"}, {"invertY", "true"}, {"volume", "0.5"}}));
  // --settings stands before the subcommand here and after the value in the next line; both places
  // must parse.
  const CommandLine set = Parse({"settings", "--settings", "s.json", "set", "gazeFillTime", "1.5"});
  ASSERT_EQ(set.command, CommandLine::Command::Settings);
  EXPECT_TRUE(set.settings.set);
  EXPECT_EQ(set.settings.key, "gazeFillTime");
  EXPECT_EQ(set.settings.value, "1.5");
  const CommandLine after = Parse({"settings", "set", "volume", "0", "--settings", "t.json"});
  ASSERT_EQ(after.command, CommandLine::Command::Settings);
  EXPECT_EQ(after.settings.path, "t.json");
  // A zero must come through as the text "0" and not be taken for a missing value.
  EXPECT_EQ(after.settings.value, "0");
}

TEST(Cli, VersionPrintsTheProjectsVersion) {
  const test::RunResult r = test::RunBinary("--version");
  EXPECT_EQ(r.status, 0);
  // GF_VERSION has to be a string literal, as it is joined to its neighbours at compile time. The
  // whole output is compared, so one extra line on standard output fails the test.
  EXPECT_EQ(r.out, "gazeflight " GF_VERSION "\n");
}

TEST(Cli, HelpExitsNormallyAndTheBinaryReturnsTheStatus) {
  const test::RunResult help = test::RunBinary("--help");
  EXPECT_EQ(help.status, 0);
  // Help goes to standard output with status 0, while a refusal goes to standard error.
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  // The same clash as the first refused row above, this time followed through to the exit status
  // of the process.
  const test::RunResult bad = test::RunBinary("--headless --frames 1 --seconds 1");
  EXPECT_EQ(bad.status, kExitUsage);
  EXPECT_NE(bad.err.find("excludes"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace gf
