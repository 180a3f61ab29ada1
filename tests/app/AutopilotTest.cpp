// The built-in player through the game binary: it must finish the whole game
// whatever the seed or the script before it, in either way of flying.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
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
  const test::RunResult r = RunBinary("--headless --seconds 3000 --trace '" + trace + "' --prefs '" + prefs + "' " + args +
                                          (script.empty() ? "" : " --input -"),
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

size_t LevelsRecorded(const GameRun& run) {
  return run.records.is_object() ? run.records["levels"].size() : 0u;
}

// Some seeds made it pause in a later level (a double click on the ship)
// and wait forever on the resume bar, which it took as filled already.
TEST(Autopilot, FinishesTheWholeGameWhateverTheSeed) {
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GameRun run = PlayGame("--autopilot --seed " + std::to_string(seed));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Quit(run));
    EXPECT_EQ(LevelsRecorded(run), 10u);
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

}  // namespace
}  // namespace gf
