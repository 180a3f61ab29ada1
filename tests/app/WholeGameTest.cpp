// The prepared scene played end to end through the headless binary, as a
// player would: by a script of looks and presses, and by the autopilot.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "flight/PlayableArea.h"
#include "game/GameManager.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"
#include "play/TriggerObject.h"

namespace gf {
namespace {

using nlohmann::json;
using test::RunBinary;
using test::TempPath;

std::vector<json> ReadTrace(const std::string& path) {
  std::vector<json> lines;
  std::istringstream in(test::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// Index of the first line matching, or -1.
long Find(const std::vector<json>& trace, const std::string& ev, const std::string& key, const json& value) {
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i]["ev"] == ev && trace[i].contains(key) && trace[i][key] == value) return static_cast<long>(i);
  return -1;
}

bool Has(const std::vector<json>& trace, const std::string& ev, const std::string& key, const json& value) {
  return Find(trace, ev, key, value) >= 0;
}

json Records(const std::string& prefs) {
  test::RunResult r = RunBinary("records --json --prefs '" + prefs + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out);
}

// Launch, level select, level 1 flown by hand (it is a straight line), the
// finish screen, back to the menu through the reload, settings, reset.
TEST(WholeGameTest, ScriptedPlayerFinishesLevelOneThenResetsTheRecords) {
  const std::string script = TempPath("play.script"), trace = TempPath("trace.jsonl"), prefs = TempPath("r.sqlite3");
  std::remove(prefs.c_str());
  test::WriteFile(script, R"(# the player's session
0.5  lookat /Menus/Start/LevelSelectBar
0.6  press
2.9  release
4.5  lookat /Menus/LevelSelect/Level1
4.6  press
6.9  release
9.0  lookat /Screens/Start/StartBar
9.1  press
11.4 release
11.6 look 0 0
11.7 press
20.0 release
24.5 lookat /Screens/Finish/MenuBar
24.6 press
26.9 release
29.0 lookat /Menus/Start/SettingsBar
29.1 press
31.4 release
33.5 lookat /Menus/Settings/ResetBar
33.6 press
35.9 release
36.2 lookat /Menus/Settings/Confirm/YesBar
36.3 press
38.6 release
39.0 quit
)");
  test::RunResult r = RunBinary("--headless --input '" + script + "' --trace '" + trace + "' --prefs '" + prefs + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto t = ReadTrace(trace);

  const long started = Find(t, "log", "msg", "load this level: 1");
  const long playing = Find(t, "state", "value", 1);
  const long finished = Find(t, "state", "value", 2);
  const long best = Find(t, "log", "msg", "new high score");
  const long recorded = Find(t, "pref", "key", "highScoreLevel1");
  ASSERT_GE(started, 0);
  ASSERT_GT(playing, started);
  ASSERT_GT(finished, playing);
  ASSERT_GT(recorded, finished);
  ASSERT_GT(best, recorded);
  EXPECT_TRUE(Has(t, "label", "text", "5/5"));
  // Back to the menu: gameState 0, then a fresh scene in which the reset
  // deletes the best time but keeps the last run's time.
  const long menu = Find(t, "barFilled", "path", "/Screens/Finish/MenuBar");
  ASSERT_GT(menu, best);
  long reload = -1;
  for (size_t i = static_cast<size_t>(menu); i < t.size(); ++i)
    if (t[i]["ev"] == "scene") reload = static_cast<long>(i);
  ASSERT_GT(reload, menu);
  // Reset asks first: nothing is deleted until the player says yes.
  const long asked = Find(t, "barFilled", "path", "/Menus/Settings/ResetBar");
  const long confirmed = Find(t, "barFilled", "path", "/Menus/Settings/Confirm/YesBar");
  EXPECT_GT(asked, reload);
  EXPECT_GT(confirmed, asked);
  EXPECT_GT(Find(t, "prefDelete", "key", "highScoreLevel1"), confirmed);
  EXPECT_GT(Find(t, "active", "path", "/Menus/Settings/ResetDone"), confirmed);
  EXPECT_EQ(t.back()["ev"], "end");

  const json rec = Records(prefs);
  for (const json& l : rec["levels"]) EXPECT_EQ(l["medal"], 0) << l;
  Prefs::Open(prefs);
  EXPECT_GT(Prefs::GetFloat("currentScore"), 0.f);
  EXPECT_EQ(Prefs::GetFloat("highScoreLevel1"), 0.f);
  Prefs::Close();
}

// Medal times of the prepared scene, read from the scene file itself.
std::map<int, float> BronzeTimes() {
  json scene = json::parse(test::ReadFile(std::string(GF_ASSETS_DIR) + "/scenes/main.json"));
  std::map<int, float> bronze;
  for (const json& o : scene["objects"])
    if (o["name"] == "Levels")
      for (const json& level : o["children"]) {
        const json& d = level["components"][0];
        bronze[d["levelNumber"].get<int>()] = d["bronzeTimeScore"].get<float>();
      }
  return bronze;
}

TEST(WholeGameTest, AutopilotPlaysEveryLevelThroughTheMenusWithinItsBronzeTime) {
  const std::string trace = TempPath("trace.jsonl"), prefs = TempPath("r.sqlite3");
  std::remove(prefs.c_str());
  test::RunResult r =
      RunBinary("--headless --autopilot --seconds 3600 --trace '" + trace + "' --prefs '" + prefs + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto t = ReadTrace(trace);
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(Has(t, "log", "msg", "load this level: " + std::to_string(n))) << n;
  EXPECT_GE(Find(t, "quitDialog", "ev", "quitDialog"), 0);
  EXPECT_GE(Find(t, "quit", "ev", "quit"), 0);  // it asked to quit once every level was done
  const std::map<int, float> bronze = BronzeTimes();
  ASSERT_EQ(bronze.size(), 10u);
  const json rec = Records(prefs);
  ASSERT_EQ(rec["levels"].size(), 10u);
  for (const json& l : rec["levels"]) {
    const int n = l["level"];
    EXPECT_GT(l["bestTime"].get<float>(), 0.f) << n;
    EXPECT_LE(l["bestTime"].get<float>(), bronze.at(n)) << "level " << n;
    EXPECT_GE(l["medal"].get<int>(), 1) << n;
  }
}

// Every collectible of every level stays inside the play area, wherever its
// movers carry it over a minute of play.
TEST(WholeGameTest, EveryCollectibleStaysInsideThePlayArea) {
  Prefs::OpenInMemory();
  std::string error;
  ASSERT_TRUE(SceneManager::LoadNow("main", error)) << error;
  Scene* s = SceneManager::current();
  auto* area = Scene::Find("/Boundary")->GetComponent<PlayableArea>();
  auto* levels = Scene::FindWithTag("GameManager")->GetComponent<LevelManager>();
  ASSERT_EQ(levels->level.size(), 10u);
  const Vec3 centre = area->transform().position();
  for (int n = 1; n <= 10; ++n) {
    levels->ActivateLevel(n);
    int count = 0;
    float farthest = 0.f;
    for (int frame = 0; frame < 90 * 60; frame += 1) {
      Engine::Frame(1.0 / 90);
      if (frame % 30) continue;
      count = 0;
      for (auto& o : s->objects()) {
        if (!o->activeInHierarchy() || !o->GetComponent<TriggerObject>()) continue;
        ++count;
        farthest = std::max(farthest, math::Distance(o->transform().position(), centre));
      }
    }
    EXPECT_GE(count, 5) << "level " << n;
    EXPECT_LT(farthest + 2.f, area->collisionRadius) << "level " << n;
    levels->DeactivateLevel(n);
  }
  SceneManager::Unload();
  Time::Reset();
}

}  // namespace
}  // namespace gf
