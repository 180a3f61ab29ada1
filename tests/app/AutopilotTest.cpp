// The built-in player through the game binary: it must finish the whole game
// whatever the seed or the script before it, in either way of flying.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"

namespace gf {
namespace {

using nlohmann::json;
using test::RunBinary;
using test::TempPath;

struct GameRun {
  int status = -1;
  std::string err;
  std::vector<json> trace;
  json records;
};

// A headless run of the prepared scene on a fresh store; `timeout` guards
// against a player that never ends.
GameRun PlayGame(const std::string& args, const std::string& script = "") {
  const std::string trace = TempPath("trace.jsonl"), prefs = TempPath("r.sqlite3");
  std::remove(prefs.c_str());
  GameRun run;
  const test::RunResult r = RunBinary("--headless --seconds 3000 --trace '" + trace + "' --prefs '" + prefs + "' " +
                                          args + (script.empty() ? "" : " --input -"),
                                      script, 120);
  run.status = r.status;
  run.err = r.err;
  std::istringstream in(test::ReadFile(trace));
  for (std::string line; std::getline(in, line);) run.trace.push_back(json::parse(line));
  const test::RunResult rec = RunBinary("records --json --prefs '" + prefs + "'");
  run.records = rec.status == 0 ? json::parse(rec.out) : json();
  return run;
}

bool Quit(const GameRun& run) {
  for (const json& l : run.trace)
    if (l["ev"] == "quit") return true;
  return false;
}

size_t LevelsRecorded(const GameRun& run) { return run.records.is_object() ? run.records["levels"].size() : 0u; }

// Some seeds made it pause in a later level (a double click on the ship)
// and wait forever on the resume bar, which it took as filled already.
TEST(Autopilot, FinishesTheWholeGameWhateverTheSeed) {
  // Whether a seed's game ends is the optimised build's question, over
  // twelve of them. A sanitizer asks how memory is used on the way, which
  // the seed (the game's random draws) does not steer: four of them there,
  // each a whole game at some thirty times the optimised build's cost.
  const int seeds = test::kSlowdown > 1 ? 4 : 12;
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GameRun run = PlayGame("--autopilot --seed " + std::to_string(seed));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Quit(run));
    EXPECT_EQ(LevelsRecorded(run), 10u);
  }
}

// With no headset there is no quit question to answer: the run still ends
// once every level is played (it went round the menu until --seconds).
TEST(Autopilot, FinishesTheWholeGameWithNoHeadsetAndEnds) {
  // The two seeds it was seen with; one whole game under a sanitizer.
  const std::vector<int> seeds = test::kSlowdown > 1 ? std::vector<int>{1} : std::vector<int>{1, 7};
  for (const int seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GameRun run = PlayGame("--autopilot --no-headset --seed " + std::to_string(seed));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LevelsRecorded(run), 10u);
    ASSERT_TRUE(Quit(run));
    ASSERT_FALSE(run.trace.empty());
    EXPECT_LT(run.trace.back()["t"].get<double>(), 1000.0) << "it ran on to the time limit";
    for (const json& l : run.trace) EXPECT_NE(l["ev"], "quitDialog") << "a dialog with no headset to show it";
  }
}

// Whatever a script did to the head first, the autopilot takes over from
// there: a head turned by 1e30 degrees once made its angle wrapping loop.
TEST(Autopilot, TakesOverFromAnyHeadAngle) {
  const char* scripts[] = {
      "0.1 look 1e30 0\n0.2 autopilot on\n",
      "0.1 look -3e38 89\n0.2 autopilot on\n",
      "0.1 look 725 -30\n0.2 autopilot racing\n",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const GameRun run = PlayGame("", script);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Quit(run));
    EXPECT_EQ(LevelsRecorded(run), 10u);
  }
}

struct Medals {
  float gold, silver, bronze;
};

// Each level's medal times, read from the prepared scene itself.
std::map<int, Medals> SceneMedals() {
  const json scene = json::parse(test::ReadFile(std::string(GF_ASSETS_DIR) + "/scenes/main.json"));
  std::map<int, Medals> medals;
  for (const json& o : scene["objects"])
    if (o["name"] == "Levels")
      for (const json& level : o["children"])
        for (const json& c : level["components"])
          if (c["type"] == "LevelDetails")
            medals[c["levelNumber"].get<int>()] = {c["goldTimeScore"].get<float>(), c["silverTimeScore"].get<float>(),
                                                   c["bronzeTimeScore"].get<float>()};
  return medals;
}

// The medal times are derived from the racing autopilot: it earns gold on
// every level, and gold is never more than 10 % slower than its run, so a
// practised player has to race for it.
TEST(Autopilot, RacingEarnsGoldOnEveryLevelAndGoldIsCloseBehindIt) {
  const std::map<int, Medals> medals = SceneMedals();
  ASSERT_EQ(medals.size(), 10u);
  const GameRun run = PlayGame("--racing --seed 1");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(LevelsRecorded(run), 10u);
  for (const json& l : run.records["levels"]) {
    const int n = l["level"];
    const float t = l["bestTime"];
    SCOPED_TRACE("level " + std::to_string(n) + ", raced in " + std::to_string(t));
    EXPECT_LE(t, medals.at(n).gold);
    EXPECT_LE(medals.at(n).gold, t * 1.1f);
    EXPECT_EQ(l["medal"], 3);
  }
}

// A straight hold down level 1's line used to finish in half the gold time.
TEST(Autopilot, AStraightHoldDoesNotMakeGoldEasy) {
  const GameRun run = PlayGame("--start-level 1",
                               "1.9 lookat /Screens/Start/StartBar\n2.0 press\n4.2 release\n4.4 look 0 0\n"
                               "4.5 press\n12.0 release\n12.5 quit\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(LevelsRecorded(run), 1u);
  const float t = run.records["levels"][0]["bestTime"];
  EXPECT_GE(t, SceneMedals().at(1).gold * 0.75f) << "a straight hold took " << t << " s";
}

}  // namespace
}  // namespace gf
