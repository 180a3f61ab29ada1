// What a player meets in the first minutes, played through the game binary
// on the prepared scene by scripts of looks and presses: presses that must
// not count, the prompts that say so, and the walls of the play area.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"

namespace gf {
namespace {

using nlohmann::json;

struct Played {
  int status = -1;
  std::string err;
  std::vector<json> trace;
};

// On the records file `prefs`, kept as it is (Play starts from none).
Played PlayOn(const std::string& prefs, const std::string& args, const std::string& script) {
  const std::string trace = test::TempPath("trace.jsonl");
  const test::RunResult r =
      test::RunBinary("--headless --input - --trace '" + trace + "' --prefs '" + prefs + "' " + args, script, 120);
  Played p{r.status, r.err, {}};
  std::istringstream in(test::ReadFile(trace));
  for (std::string line; std::getline(in, line);) p.trace.push_back(json::parse(line));
  return p;
}

Played Play(const std::string& args, const std::string& script) {
  const std::string prefs = test::TempPath("r.sqlite3");
  std::remove(prefs.c_str());
  return PlayOn(prefs, args, script);
}

bool Has(const Played& p, const std::string& ev, const std::string& key, const json& value) {
  for (const json& l : p.trace)
    if (l["ev"] == ev && l.contains(key) && l[key] == value) return true;
  return false;
}

// The probes of one object, in order.
std::vector<json> Probes(const Played& p, const std::string& path) {
  std::vector<json> out;
  for (const json& l : p.trace)
    if (l["ev"] == "probe" && l["path"] == path) out.push_back(l);
  return out;
}

// The prepared scene's boundary radius, read from the scene file.
float CollisionRadius() {
  const json scene = json::parse(test::ReadFile(std::string(GF_ASSETS_DIR) + "/scenes/main.json"));
  for (const json& o : scene["objects"])
    if (o["name"] == "Boundary")
      for (const json& c : o["components"])
        if (c["type"] == "PlayableArea") return c["collisionRadius"].get<float>();
  ADD_FAILURE() << "no PlayableArea on /Boundary";
  return 0.f;
}

float Length(const json& v) {
  return std::sqrt(v[0].get<float>() * v[0].get<float>() + v[1].get<float>() * v[1].get<float>() +
                   v[2].get<float>() * v[2].get<float>());
}

// Level 1 from --start-level: the start bar filled by 4.0 s and let go, so
// play has begun with the ship at rest, looking down the line of pick-ups.
const std::string kInPlay = "1.9 lookat /Screens/Start/StartBar\n2.0 press\n4.2 release\n4.4 look 0 0\n";

// A press that began while paused filled the pause screen's bars and also
// armed thrust, so the ship flew off once play went on: released 60 ms after
// the resume bar filled it drifted into a pick-up; held on, it flew a level.
TEST(PlayFeel, APressMadeWhilePausedNeverThrusts) {
  struct Row {
    const char* how;
    std::string script;
  };
  const Row rows[] = {
      {"resume bar, released just after it fills",
       "5.0 key p\n5.1 lookat /Screens/Pause/ResumeBar\n5.3 press\n7.36 release\n"},
      {"resume bar, released well after it fills",
       "5.0 key p\n5.1 lookat /Screens/Pause/ResumeBar\n5.3 press\n8.1 release\n"},
      {"key p while held", "5.0 key p\n5.3 press\n6.0 key p\n6.8 release\n"},
      {"back while held", "5.0 back\n5.3 press\n6.0 back\n6.8 release\n"},
      {"double click on the ship",
       "5.0 key p\n5.1 lookat /Player/Ship\n5.6 press\n5.65 release\n5.75 press\n5.8 release\n5.9 look 0 0\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    const Played p =
        Play("--start-level 1", kInPlay + row.script + "10.0 probe /Player\n40.0 probe /Player\n40.1 quit\n");
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_TRUE(Has(p, "timeScale", "value", 0)) << "never paused";
    EXPECT_TRUE(Has(p, "timeScale", "value", 1)) << "never resumed";
    EXPECT_FALSE(Has(p, "label", "text", "1/5")) << "the ship reached a pick-up";
    const std::vector<json> probes = Probes(p, "/Player");
    ASSERT_EQ(probes.size(), 2u);
    for (const json& probe : probes) EXPECT_LT(Length(probe["vel"]), 0.01f) << probe;
  }
}

// A fresh press in play still thrusts, and the prompt that asks for one
// shows only while a hold from before play is ignored.
TEST(PlayFeel, AHoldCarriedIntoPlayAsksForAFreshPress) {
  const Played p = Play("--start-level 1",
                        "1.9 lookat /Screens/Start/StartBar\n2.0 press\n4.5 look 0 0\n5.0 probe /Player\n"
                        "6.0 release\n6.5 press\n7.5 release\n8.0 probe /Player\n8.1 quit\n");
  ASSERT_EQ(p.status, 0) << p.err;
  const std::vector<json> probes = Probes(p, "/Player");
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_LT(Length(probes[0]["vel"]), 0.01f) << "the start bar's press thrust";
  EXPECT_GT(Length(probes[1]["vel"]), 1.f) << "a fresh press did not thrust";

  // The prompt comes on as play begins under the held press, goes when it
  // is released, and stays off once the ship has flown.
  std::vector<std::pair<double, bool>> shown;
  for (const json& l : p.trace)
    if (l["ev"] == "active" && l["path"] == "/Player/Head/HUD/Prompt")
      shown.emplace_back(l["t"].get<double>(), l["active"].get<bool>());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].second);
  EXPECT_NEAR(shown[0].first, 4.0, 0.1);
  EXPECT_FALSE(shown[1].second);
  EXPECT_NEAR(shown[1].first, 6.0, 0.05);
  EXPECT_TRUE(Has(p, "label", "text", "Release, then hold to fly"));
}

// The level's start screen shows at 0.82 s and is fully faded in at 1.49 s.
// A press begun during its fade-in was lost for the whole hold; it counts
// now, from the moment the bar can be filled, while a hold begun before the
// screen showed still never fills it.
TEST(PlayFeel, APressDuringTheFadeInCountsFromWhenTheBarCanFill) {
  struct Row {
    const char* how;
    const char* presses;
    double filledAt;  // 0: never
  };
  const Row rows[] = {
      {"pressed during the fade-in", "1.0 press\n4.5 release\n", 3.49},
      {"pressed again during the fade-in", "0.5 press\n1.0 release\n1.2 press\n4.5 release\n", 3.49},
      {"pressed once the screen is there", "1.6 press\n4.5 release\n", 3.6},
      {"held from before the screen showed", "0.5 press\n4.5 release\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    const Played p =
        Play("--start-level 1", std::string("0.4 lookat /Screens/Start/StartBar\n") + row.presses + "5.0 quit\n");
    ASSERT_EQ(p.status, 0) << p.err;
    double filledAt = 0;
    for (const json& l : p.trace)
      if (l["ev"] == "barFilled" && l["path"] == "/Screens/Start/StartBar") filledAt = l["t"].get<double>();
    EXPECT_NEAR(filledAt, row.filledAt, 0.02);
  }
}

// Two clicks of 4 ms on the ship, each within one frame, were no double
// click (two of 30 ms were): presses and releases between frames count.
TEST(PlayFeel, ClicksShorterThanAFrameCount) {
  struct Row {
    const char* how;
    std::string args, script;
    const char* ev;
    json value;
  };
  const std::string ship = kInPlay + "5.1 lookat /Player/Ship\n";
  const Row rows[] = {
      {"a double click of 4 ms clicks", "--start-level 1",
       ship + "5.605 press\n5.609 release\n5.705 press\n5.709 release\n", "timeScale", 0},
      {"a double click of script clicks", "--start-level 1", ship + "5.6 click\n5.7 click\n", "timeScale", 0},
      {"both clicks in one frame", "--start-level 1", ship + "5.6 click\n5.601 click\n", "timeScale", 0},
      {"a click on a bar, selecting by click", "--start-level 1 --select-by-click",
       "1.6 lookat /Screens/Start/StartBar\n2.0 click\n", "state", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    const Played p = Play(row.args, row.script + "7.0 quit\n");
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(Has(p, row.ev, "value", row.value));
  }
  // A lone click is no double click, and a click shorter than a frame never
  // fills a bar that wants a hold.
  const Played lone = Play("--start-level 1", ship + "5.605 press\n5.609 release\n7.0 quit\n");
  EXPECT_FALSE(Has(lone, "timeScale", "value", 0));
  const Played tap = Play("--start-level 1", "1.6 lookat /Screens/Start/StartBar\n2.0 click\n3.0 click\n5.0 quit\n");
  EXPECT_FALSE(Has(tap, "state", "value", 1));
}

// Level 1's first run teaches flying: a line on the start screen and one in
// view for the first seconds of play, worded for the headset's touchpad. It
// is gone once the level has been finished, and back after a scores reset.
TEST(PlayFeel, LevelOnesFirstRunTeachesFlying) {
  const std::string lesson = "Hold the touchpad to fly where you look; let go to drift";
  const std::string prefs = test::TempPath("lesson.sqlite3");
  std::remove(prefs.c_str());
  auto texts = [](const Played& p, const std::string& path) {
    std::vector<std::pair<double, std::string>> out;
    for (const json& l : p.trace)
      if (l["ev"] == "label" && l["path"] == path) out.emplace_back(l["t"].get<double>(), l["text"].get<std::string>());
    return out;
  };

  // First run, flown by the autopilot: the line is on the start screen,
  // shows in play once that screen has gone, and leaves with the finish.
  const Played first = PlayOn(prefs, "--start-level 1 --autopilot", "30.0 quit\n");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(Has(first, "state", "value", 2)) << "level 1 was not finished";
  const auto start = texts(first, "/Screens/Start/Lesson");
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(start[0].second, lesson);
  EXPECT_EQ(start[1].second, "");  // recorded: the level has its finish
  const auto play = texts(first, "/Player/Head/HUD/Lesson");
  ASSERT_EQ(play.size(), 2u);
  EXPECT_EQ(play[0].second, lesson);
  EXPECT_EQ(play[1].second, "");
  double playFrom = 0, finishedAt = 0;
  for (const json& l : first.trace) {
    if (l["ev"] == "active" && l["path"] == "/Screens/Start" && l["active"] == false && playFrom == 0)
      playFrom = l["t"];
    if (l["ev"] == "state" && l["value"] == 2 && finishedAt == 0) finishedAt = l["t"];
  }
  EXPECT_NEAR(play[0].first, playFrom, 0.02) << "not as the start screen went";
  EXPECT_LE(play[1].first, finishedAt);

  // Finished once: no lesson on the next run.
  const Played again = PlayOn(prefs, "--start-level 1", "3.0 quit\n");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(Has(again, "label", "text", lesson));

  // Scores reset in the settings panel, then level 1 from the menu: back.
  const Played reset = PlayOn(prefs, "",
                              "0.5 lookat /Menus/Start/SettingsBar\n0.6 press\n2.9 release\n"
                              "4.0 lookat /Menus/Settings/ResetBar\n4.2 press\n6.9 release\n"
                              "7.2 lookat /Menus/Settings/Confirm/YesBar\n7.3 press\n9.6 release\n10.0 back\n"
                              "11.0 lookat /Menus/Start/LevelSelectBar\n11.3 press\n13.8 release\n"
                              "14.5 lookat /Menus/LevelSelect/Level1\n15.2 press\n17.6 release\n20.0 quit\n");
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_TRUE(Has(reset, "prefDelete", "key", "finishesLevel1"));
  EXPECT_TRUE(Has(reset, "label", "text", lesson));
}

// The finish screen says "New best!" for a run that is one, and nothing for
// a slower one.
TEST(PlayFeel, TheFinishScreenSaysNewBest) {
  const std::string prefs = test::TempPath("best.sqlite3");
  std::remove(prefs.c_str());
  const Played fast = PlayOn(prefs, "--start-level 1 --racing", "30.0 quit\n");
  ASSERT_EQ(fast.status, 0) << fast.err;
  ASSERT_TRUE(Has(fast, "log", "msg", "new high score"));
  EXPECT_TRUE(Has(fast, "label", "text", "New best!"));
  const Played slow = PlayOn(prefs, "--start-level 1", kInPlay + "4.5 press\n4.75 release\n60.0 quit\n");
  ASSERT_EQ(slow.status, 0) << slow.err;
  ASSERT_TRUE(Has(slow, "state", "value", 2));
  EXPECT_FALSE(Has(slow, "log", "msg", "new high score"));
  EXPECT_FALSE(Has(slow, "label", "path", "/Screens/Finish/NewBest"));
}

// Holding from launch filled Play, and the same hold, carried into the
// level-select panel, filled the card under the gaze.
TEST(PlayFeel, OneHoldFillsOneBar) {
  const std::string start = "0.5 lookat /Menus/Start/LevelSelectBar\n0.6 press\n";
  const Played carried = Play("", start + "3.5 lookat /Menus/LevelSelect/Level8\n9.0 release\n9.5 quit\n");
  ASSERT_EQ(carried.status, 0) << carried.err;
  EXPECT_TRUE(Has(carried, "barFilled", "path", "/Menus/Start/LevelSelectBar"));
  EXPECT_FALSE(Has(carried, "barFilled", "path", "/Menus/LevelSelect/Level8"));
  EXPECT_FALSE(Has(carried, "log", "msg", "load this level: 8"));

  // Pressed afresh once the panel is shown, the card fills.
  const Played fresh =
      Play("", start + "3.0 release\n3.5 lookat /Menus/LevelSelect/Level8\n4.5 press\n7.0 release\n8.0 quit\n");
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_TRUE(Has(fresh, "barFilled", "path", "/Menus/LevelSelect/Level8"));
}

// A minute of full thrust straight out of the play area, in three
// directions: the push-back must hold the ship within 30 % of the boundary.
TEST(PlayFeel, TheBoundaryHoldsAShipThrustingOutward) {
  const char* looks[] = {"180 0", "90 -30", "-60 45"};
  for (const char* look : looks) {
    SCOPED_TRACE(look);
    std::string script =
        "1.9 lookat /Screens/Start/StartBar\n2.0 press\n4.2 release\n4.3 look " + std::string(look) + "\n4.5 press\n";
    for (int s = 5; s <= 65; s += 1) script += std::to_string(s) + ".0 probe /Player\n";
    script += "65.05 release\n65.1 quit\n";
    const Played p = Play("--start-level 1", script);
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<json> probes = Probes(p, "/Player");
    ASSERT_EQ(probes.size(), 61u);
    float farthest = 0.f;
    for (const json& probe : probes) farthest = std::max(farthest, Length(probe["pos"]));
    const float radius = CollisionRadius();
    EXPECT_GT(farthest, radius) << "never reached the boundary";
    EXPECT_LE(farthest, radius * 1.3f);
  }
}

// The menus were silent. Now: a bed under them from launch until a level
// starts, a hover cue on a bar, a rising sound while it fills that stops if
// the hold ends early, and a confirm cue when it fills.
TEST(PlayFeel, TheMenusSound) {
  const Played p = Play("",
                        "0.5 lookat /Menus/Start/SettingsBar\n0.8 press\n1.2 release\n"
                        "1.5 lookat /Menus/Start/LevelSelectBar\n1.8 press\n4.2 release\n"
                        "5.5 lookat /Menus/LevelSelect/Level1\n5.8 press\n8.2 release\n11.0 quit\n");
  ASSERT_EQ(p.status, 0) << p.err;
  std::vector<std::string> heard;
  for (const json& l : p.trace)
    if (l["ev"] == "audio" && (l["path"].get<std::string>().rfind("/UiSounds/", 0) == 0 || l["path"] == "/Menus"))
      heard.push_back(l["clip"].get<std::string>() + " " + l["action"].get<std::string>());
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "ambient play", "hover play",                            // launch, the gaze on Play
                       "hover play", "fill play", "fill stop",                  // settings, let go early
                       "hover play", "fill play", "fill stop", "confirm play",  // Play
                       "hover play",                                            // a card, as the panel shows
                       "hover play", "fill play", "fill stop", "confirm play",  // level 1
                       "ambient stop",                                          // the level starts
                   }));
}

// Back opened the quit question and a second back opened it again, and the
// question came up with the gaze on Quit: a hold made straight away quit.
TEST(PlayFeel, TheQuitQuestionStartsOnCancelAndBackTakesItBack) {
  const Played hold = Play("", "1.0 back\n1.5 press\n4.0 release\n5.0 quit\n");
  ASSERT_EQ(hold.status, 0) << hold.err;
  EXPECT_TRUE(Has(hold, "barFilled", "path", "/QuitDialog/CancelBar"));
  EXPECT_FALSE(Has(hold, "barFilled", "path", "/QuitDialog/QuitBar"));

  const Played backs = Play("", "1.0 back\n1.5 back\n2.0 back\n2.5 quit\n");
  ASSERT_EQ(backs.status, 0) << backs.err;
  std::vector<std::string> seen;  // the dialog's comings and goings
  for (const json& l : backs.trace) {
    if (l["ev"] == "quitDialog") seen.push_back("shown");
    if (l["ev"] == "active" && l["path"] == "/QuitDialog") seen.push_back(l["active"] ? "on" : "off");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"on", "shown", "off", "on", "shown"}));
}

// Level 1 played by a straight hold and by a gentle drift: the start screen
// names the level, the finish screen names the medal the run earned (the one
// the records keep for it), and the level-select card shows the medal the
// level holds, or nothing when it holds none.
TEST(PlayFeel, TheFinishScreenAndTheCardNameTheMedal) {
  struct Row {
    const char* how;
    const char* thrust;  // the presses in play, from 4.5 s
    bool medal;          // whether the run earns one
  };
  const Row rows[] = {
      {"straight hold", "4.5 press\n12.0 release\n", true},
      {"gentle drift", "4.5 press\n4.75 release\n", false},
  };
  const char* names[] = {"No medal", "Bronze", "Silver", "Gold"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    const std::string prefs = test::TempPath("r.sqlite3");
    const Played p = Play("--start-level 1", kInPlay + row.thrust +
                                                 "60.0 lookat /Screens/Finish/MenuBar\n60.1 press\n62.5 release\n"
                                                 "66.0 lookat /Menus/Start/LevelSelectBar\n66.1 press\n68.5 release\n"
                                                 "71.0 quit\n");
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_TRUE(Has(p, "state", "value", 2)) << "level 1 was not finished";
    const test::RunResult rec = test::RunBinary("records --json --prefs '" + prefs + "'");
    ASSERT_EQ(rec.status, 0) << rec.err;
    const int medal = json::parse(rec.out)["levels"][0]["medal"];
    EXPECT_EQ(medal > 0, row.medal);
    EXPECT_TRUE(Has(p, "label", "text", "Level 1: First Light"));
    EXPECT_TRUE(Has(p, "label", "path", "/Screens/Finish/Medal"));
    for (const json& l : p.trace)
      if (l["ev"] == "label" && l["path"] == "/Screens/Finish/Medal") {
        EXPECT_EQ(l["text"], names[medal]);
      }
    // The card names a medal held, and writes nothing for none.
    bool cardNamed = false;
    for (const json& l : p.trace)
      if (l["ev"] == "label" && l["path"] == "/Menus/LevelSelect/Level1/Medal") cardNamed = l["text"] == names[medal];
    EXPECT_EQ(cardNamed, row.medal);
  }
}

}  // namespace
}  // namespace gf
