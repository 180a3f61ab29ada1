// What the game prints on stderr: its own warnings, its debug lines only
// with -v, nothing but errors with -q, and never the audio libraries' own
// noise unless asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/RunBinary.h"
#include "app/VirtualDisplay.h"

namespace gf {
namespace {

using test::RunBinary;
using test::TempPath;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Level 1 chosen and flown straight, then a look at something that is not
// there: the game's two debug lines and one warning to place.
const char* kScript =
    "0.5 lookat /Menus/Start/LevelSelectBar\n0.6 press\n2.9 release\n4.5 lookat /Menus/LevelSelect/Level1\n"
    "4.6 press\n6.9 release\n9.0 lookat /Screens/Start/StartBar\n9.1 press\n11.4 release\n11.6 look 0 0\n"
    "11.7 press\n20.0 release\n20.5 lookat /Nowhere\n21.0 quit\n";

TEST(Stderr, DebugLinesNeedVerboseAndQuietKeepsOnlyErrors) {
  struct Row {
    const char* flag;
    bool debugLines, warnings;
  };
  const Row rows[] = {{"", false, true}, {"-v", true, true}, {"-q", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("flag '") + row.flag + "'");
    const std::string prefs = TempPath(std::string("r") + row.flag + ".sqlite3");
    std::remove(prefs.c_str());
    const test::RunResult r =
        RunBinary(std::string(row.flag) + " --headless --input - --prefs '" + prefs + "'", kScript, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Contains(r.err, "load this level: 1\n"), row.debugLines) << r.err;
    EXPECT_EQ(Contains(r.err, "new high score\n"), row.debugLines) << r.err;
    EXPECT_EQ(Contains(r.err, "gazeflight: warning: input line 13: lookat: no object at /Nowhere"), row.warnings)
        << r.err;
  }
  // Errors still speak under -q.
  const test::RunResult bad = RunBinary("-q --headless --input -", "soon press\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Contains(bad.err, "<stdin>:1: expected a time in seconds")) << bad.err;
  EXPECT_EQ(RunBinary("-q -v --headless --frames 1").status, 2);
}

// The window on the machine's own sound set-up. With no sound card ALSA and
// OpenAL Soft printed nine lines of their own before the game's warning;
// with a card nothing is said at all. Either way every line is the game's.
TEST(Stderr, TheWindowSpeaksOnlyForItselfAboutSound) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  test::VirtualDisplay display;
  ASSERT_TRUE(display.Start()) << "Xvfb did not start";
  const std::string err = TempPath("err");
  const std::string cmd =
      "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u ALSOFT_DRIVERS ALSOFT_DRIVERS=alsa DISPLAY=" + display.display() +
      " ASAN_OPTIONS=detect_leaks=0 '" + GF_BINARY + "' --frames 3 --prefs '" + TempPath("r.sqlite3") + "' 2>'" + err +
      "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << test::ReadFile(err);
  std::istringstream lines(test::ReadFile(err));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line.rfind("gazeflight: ", 0), 0u) << line;
  EXPECT_LE(count, 1);
}

}  // namespace
}  // namespace gf
