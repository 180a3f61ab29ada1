// The name keyboard, played through the headless game with a script: the
// settings panel opens it, gazed keys type (first letters of words in upper
// case, Shift turning the next), Save keeps a name the board's rules take
// and returns to the settings, a refused name stays on the panel with the
// reason, and Cancel or the back button leave the name as it was.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/RunBinary.h"

namespace gf {
namespace {

using nlohmann::json;

// A script: the settings panel, its second page, the name bar, then each step at 1.4 s
// apart: a key to gaze at and fill ("KeyA", "Shift", "Save"), or "back".
std::string KeyboardScript(const std::vector<std::string>& steps) {
  std::string s =
      "1.0 lookat /Menus/Start/SettingsBar\n1.1 press\n3.6 release\n"
      "5.0 lookat /Menus/Settings/PageBar\n5.1 press\n6.6 release\n"
      "7.0 lookat /Menus/Settings/More/playerName/Edit\n7.1 press\n8.6 release\n";
  double t = 10.5;
  for (const std::string& step : steps) {
    if (step == "back")
      s += fmt::format("{:.2f} back\n", t);
    else
      s += fmt::format("{:.2f} lookat /Menus/NameKeyboard/{}\n{:.2f} press\n{:.2f} release\n", t, step, t + 0.1,
                       t + 1.2);
    t += 1.4;
  }
  return s;
}

struct Played {
  std::vector<json> trace;
  json settings;  // the file as the run left it (null when none was written)
};

Played Play(const std::vector<std::string>& steps) {
  const std::string script = test::TempPath("keys.script"), trace = test::TempPath("trace.jsonl"),
                    settings = test::TempPath("settings.json"), prefs = test::TempPath("records.sqlite3");
  for (const std::string& f : {settings, prefs}) std::filesystem::remove(f);
  test::WriteFile(script, KeyboardScript(steps));
  const double seconds = 10.5 + 1.4 * static_cast<double>(steps.size()) + 2.0;
  const test::RunResult r = test::RunBinary(fmt::format("--headless --seconds {} --input '{}' --trace '{}' "
                                                        "--settings '{}' --prefs '{}'",
                                                        seconds, script, trace, settings, prefs),
                                            "", 60);
  EXPECT_EQ(r.status, 0) << r.err;
  Played p;
  std::istringstream in(test::ReadFile(trace));
  for (std::string line; std::getline(in, line);) p.trace.push_back(json::parse(line));
  if (std::filesystem::exists(settings)) p.settings = json::parse(test::ReadFile(settings));
  return p;
}

// The texts `path` showed, in order.
std::vector<std::string> Shown(const Played& p, const std::string& path) {
  std::vector<std::string> texts;
  for (const json& l : p.trace)
    if (l["ev"] == "label" && l["path"] == path) texts.push_back(l["text"]);
  return texts;
}

TEST(NameKeyboard, TypesANameAndSavesItBackOnTheSettingsPanel) {
  const Played p =
      Play({"KeyA", "KeyD", "KeyA", "Space", "Shift", "KeyL", "KeyO", "KeyMinus", "Key2", "Delete", "Key1", "Save"});
  const auto typed = Shown(p, "/Menus/NameKeyboard/Name");
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(typed.front(), "_");
  EXPECT_EQ(typed.back(), "Ada lo-1_");  // Shift made the word's first letter small
  bool saved = false;
  for (const json& l : p.trace)
    saved = saved || (l["ev"] == "setting" && l["key"] == "playerName" && l["value"] == "Ada lo-1");
  EXPECT_TRUE(saved);
  EXPECT_EQ(p.settings["playerName"], "Ada lo-1");
  EXPECT_EQ(Shown(p, "/Menus/Settings/More/playerName/Edit/Label").back(), "Ada lo-1");
  // Back on the settings panel: the keyboard faded out, the settings in.
  bool back = false;
  for (const json& l : p.trace)
    back = back || (l["ev"] == "active" && l["path"] == "/Menus/NameKeyboard" && !l["active"]);
  EXPECT_TRUE(back);
}

TEST(NameKeyboard, ARefusedNameStaysOnThePanelWithItsReasonAndCancelKeepsTheOldOne) {
  struct Row {
    const char* what;
    std::vector<std::string> steps;
  } const rows[] = {
      {"cancel", {"KeyA", "KeyD", "KeyM", "KeyI", "KeyN", "Save", "Cancel"}},
      {"back button", {"KeyA", "KeyD", "KeyM", "KeyI", "KeyN", "Save", "back"}},
  };
  for (const Row& r : rows) {
    const Played p = Play(r.steps);
    for (const json& l : p.trace) EXPECT_FALSE(l["ev"] == "setting") << r.what << ": " << l;
    EXPECT_TRUE(p.settings.is_null() || !p.settings.contains("playerName")) << r.what << ": " << p.settings;
    const auto messages = Shown(p, "/Menus/NameKeyboard/Message");
    ASSERT_GE(messages.size(), 2u) << r.what;
    EXPECT_EQ(messages.back(), "That name is not available") << r.what;
    EXPECT_EQ(Shown(p, "/Menus/Settings/More/playerName/Edit/Label").back(), "Not set") << r.what;
    bool back = false;
    for (const json& l : p.trace)
      back = back || (l["ev"] == "active" && l["path"] == "/Menus/NameKeyboard" && !l["active"]);
    EXPECT_TRUE(back) << r.what;
  }
}

}  // namespace
}  // namespace gf
