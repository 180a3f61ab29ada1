// The board in a whole game, through the binary and its trace, with a board
// on loopback: the level select shows the world best and the player's rank,
// and "Race the record" flies the top entry's ghost as the named rival.
// Answers come at real times, so these look for lines, not for the frames
// they land on.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "LoopbackBoard.h"
#include "app/RunBinary.h"
#include "play/GhostRun.h"

namespace gf {
namespace {

using nlohmann::json;
using test::LoopbackBoard;
using test::LoopbackReply;
using test::LoopbackRequest;

std::vector<json> Lines(const std::string& path) {
  std::vector<json> lines;
  std::istringstream in(test::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// A line matches when it holds all the pairs in `want`; further keys in it are ignored. That lets
// a test name only the fields it cares about.
bool Has(const std::vector<json>& trace, const json& want) {
  for (const json& line : trace) {
    bool all = true;
    // `contains` has to come first: on a const json, operator[] with a missing key is undefined
    // behaviour.
    for (const auto& [k, v] : want.items()) all = all && line.contains(k) && line[k] == v;
    if (all) return true;
  }
  return false;
}

// A slow, straight run of `level` finishing in `seconds`, as a board hands it out.
std::string Ghost(int level, float seconds) {
  // The path starts at z = 2 and moves 0.01 per sample, so sample 100 is at z = 3. Sampling runs
  // up to one interval past the finish.
  GhostRun run;
  run.level = level;
  run.finishTime = seconds;
  for (int k = 0; k * run.interval <= seconds + run.interval; ++k)
    run.samples.push_back({Vec3(0.f, 0.f, 2.f + 0.01f * static_cast<float>(k)), Quat(1.f, 0.f, 0.f, 0.f)});
  run.splits = {seconds};
  return run.ToCode();
}

// Serves one entry for level 1, an empty board for other levels, and the ghost of run 5. Ada is
// absent from the plain page and appears only in the `around=` answer, so her rank takes a second
// request.
LoopbackReply Board(const LoopbackRequest& r) {
  // The trailing /board keeps level 10 from matching here.
  if (r.target.rfind("/api/v1/levels/1/board", 0) == 0) {
    if (r.target.find("around=") != std::string::npos)
      return {200,
              R"({"level":1,"entries":[{"rank":7,"player":"Ada","seconds":55.5,"medal":"None","id":40}],"next":null})"};
    return {200,
            R"({"level":1,"entries":[{"rank":1,"player":"Bo","seconds":30.25,"medal":"Gold","id":5}],"next":null})"};
  }
  if (r.target.rfind("/api/v1/levels/", 0) == 0) {
    // The prefix is 15 characters long, and stoi stops at the next slash: "2/board" gives 2.
    const int level = std::stoi(r.target.substr(15));
    return {200, "{\"level\":" + std::to_string(level) + ",\"entries\":[],\"next\":null}"};
  }
  // Level and time repeat those of entry 5 above, since the client refuses a ghost that does not
  // agree with its entry.
  if (r.target == "/api/v1/runs/5/ghost") return {200, Ghost(1, 30.25f) + "\n", "text/plain"};
  return {404, R"({"error":"no such thing"})"};
}

class BoardInGame : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = test::TempPath("settings.json");
    prefs_ = test::TempPath("records.sqlite3");
    trace_ = test::TempPath("trace.jsonl");
    for (const std::string& f : {settings_, prefs_}) std::filesystem::remove(f);
  }
  // Settings and records stay between calls within a test, so what Set() wrote is in force here.
  // stderr is kept in err_ for tests that look for warnings.
  std::vector<json> Play(const std::string& args) {
    const test::RunResult r = test::RunBinary(
        fmt::format("--headless {} --settings '{}' --prefs '{}' --trace '{}'", args, settings_, prefs_, trace_), "",
        60);
    EXPECT_EQ(r.status, 0) << r.err;
    err_ = r.err;
    return Lines(trace_);
  }
  // Goes through the binary's own settings command, so the file is in the form the game reads. A
  // failed ASSERT leaves only this helper, and the test carries on.
  void Set(const std::string& key, const std::string& value) {
    ASSERT_EQ(test::RunBinary(fmt::format("settings --settings '{}' set {} '{}'", settings_, key, value)).status, 0);
  }
  std::string settings_, prefs_, trace_, err_;
};

TEST_F(BoardInGame, TheLevelSelectShowsTheWorldBestAndTheRank) {
  LoopbackBoard server(Board);
  Set("server", server.url());
  Set("playerName", "Ada");
  // Onto level 1's card and stay there while the answer comes.
  const std::string script = test::TempPath("look.script");
  // The script has no quit; the run ends by --seconds. The bar is held from 1.1 to 3.6, and the
  // gaze then moves to the card at 5.0.
  test::WriteFile(script,
                  "1.0 lookat /Menus/Start/LevelSelectBar\n1.1 press\n3.6 release\n"
                  "5.0 lookat /Menus/LevelSelect/Level1\n");
  const auto trace = Play("--board-wait --seconds 30 --input '" + script + "'");
  EXPECT_TRUE(Has(trace, {{"ev", "boardLoaded"}, {"level", 1}, {"entries", 1}}));
  EXPECT_TRUE(
      Has(trace, {{"ev", "label"}, {"path", "/Menus/LevelSelect/WorldBest"}, {"text", "World best 30.25 by Bo"}}));
  EXPECT_TRUE(Has(trace, {{"ev", "label"}, {"path", "/Menus/LevelSelect/YourRank"}, {"text", "Your rank 7"}}));
  EXPECT_EQ(err_.find("warning"), std::string::npos) << err_;
}

// The autopilot flies level 1 while the trace is searched for the whole chain: the bar is offered,
// the rival is named from the board's top entry, and the rival becomes active.
TEST_F(BoardInGame, RacingTheRecordFliesItsGhostAsTheNamedRival) {
  LoopbackBoard server(Board);
  Set("server", server.url());
  const auto trace = Play("--board-wait --autopilot --start-level 1 --race-record --seconds 40");
  EXPECT_TRUE(Has(trace, {{"ev", "active"}, {"path", "/Screens/Start/RaceRecordBar"}, {"active", true}}));
  EXPECT_TRUE(Has(trace, {{"ev", "label"}, {"path", "/Rival/Name"}, {"text", "Bo 30.25"}}));
  EXPECT_TRUE(Has(trace, {{"ev", "active"}, {"path", "/Rival"}, {"active", true}}));
  EXPECT_EQ(server.Count("POST"), 0);  // no run code to send without a name
}

TEST_F(BoardInGame, ABoardThatCannotBeReachedIsShownAsOfflineAndPlayGoesOn) {
  // Nothing listens on this port, so the connection fails and no answer comes.
  Set("server", "http://127.0.0.1:" + std::to_string(LoopbackBoard::ClosedPort()));
  const std::string script = test::TempPath("look.script");
  test::WriteFile(script,
                  "1.0 lookat /Menus/Start/LevelSelectBar\n1.1 press\n3.6 release\n"
                  "5.0 lookat /Menus/LevelSelect/Level2\n");
  const auto trace = Play("--board-wait --seconds 20 --input '" + script + "'");
  EXPECT_TRUE(Has(trace, {{"ev", "label"}, {"path", "/Menus/LevelSelect/WorldBest"}, {"text", "World best: offline"}}));
  EXPECT_FALSE(Has(trace, {{"ev", "boardLoaded"}}));
  // The game reached its normal end, so the failed fetch did not cut the run short.
  EXPECT_EQ(trace.back()["ev"], "end");
}

}  // namespace
}  // namespace gf
