// A hand controller points: its ray, not the head, picks the bar the
// touchpad fills, unless the player points with the head; and thrust goes
// where the player looks unless they chose the controller.
#include <gtest/gtest.h>

#include <string>

#include "app/Options.h"
#include "app/RunBinary.h"

namespace gf {
namespace {

std::string Play(const std::string& script, const std::string& extra) {
  const std::string file = test::TempPath("point.script");
  test::WriteFile(file, script);
  const test::RunResult r =
      test::RunBinary("--headless --seed 3 --trace - --settings '" + test::TempPath("settings.json") + "' --prefs '" +
                      test::TempPath("p.db") + "' --input '" + file + "' " + extra);
  EXPECT_EQ(r.status, kExitOk) << r.err;
  return r.out;
}

bool Filled(const std::string& trace, const std::string& bar) {
  return trace.find("\"ev\":\"barFilled\",\"path\":\"/Menus/Start/" + bar + "\"") != std::string::npos;
}

TEST(Pointing, TheControllerRayFillsWhatItPointsAtUnlessThePlayerPointsWithTheHead) {
  // The head faces Play, the controller points at Settings.
  const std::string script =
      "0.2 lookat /Menus/Start/LevelSelectBar\n0.2 pointat /Menus/Start/SettingsBar\n0.4 press\n3.0 release\n3.2 "
      "quit\n";
  const struct {
    const char* flags;
    const char *fills, *stays;
  } rows[] = {
      {"", "SettingsBar", "LevelSelectBar"},
      {"--point-with controller", "SettingsBar", "LevelSelectBar"},
      {"--point-with head", "LevelSelectBar", "SettingsBar"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    const std::string trace = Play(script, row.flags);
    EXPECT_TRUE(Filled(trace, row.fills)) << trace.substr(0, 2000);
    EXPECT_FALSE(Filled(trace, row.stays));
  }
  // A controller no longer tracked leaves the head to point.
  const std::string off = Play(
      "0.2 lookat /Menus/Start/LevelSelectBar\n0.2 pointat /Menus/Start/SettingsBar\n0.3 point off\n0.4 press\n"
      "3.0 release\n3.2 quit\n",
      "");
  EXPECT_TRUE(Filled(off, "LevelSelectBar"));
  EXPECT_FALSE(Filled(off, "SettingsBar"));
}

}  // namespace
}  // namespace gf
