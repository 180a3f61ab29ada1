// Whole level runs: the headless program plays the fixture level
// (tests/fixtures/level_run.json) from an input script, and the JSON Lines
// trace says what the game did. Each script runs once per suite; the cases
// read its trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"

namespace gf {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kFixtures = GF_FIXTURES_DIR;

struct HeadlessRun {
  std::vector<Json> trace;
  std::string prefs;
  int status = -1;

  // Plays level 1 with `script` from a fresh records file.
  explicit HeadlessRun(const std::string& script) {
    // ctest runs each case in its own process, in parallel: one folder each.
    const fs::path dir =
        fs::temp_directory_path() / ("gazeflight-levelrun-" + script + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    prefs = (dir / "records.sqlite3").string();
    const std::string tracePath = (dir / "trace.jsonl").string();
    // From the fixture folder: the level reloads itself by its file name.
    const std::string cmd = "cd '" + kFixtures + "' && '" + GF_BINARY +
                            "' --headless --scene level_run.json --start-level 1 --input " + script + " --trace '" +
                            tracePath + "' --prefs '" + prefs + "' 2>&1";
    status = std::system(cmd.c_str());
    std::ifstream in(tracePath);
    for (std::string line; std::getline(in, line);) trace.push_back(Json::parse(line));
  }

  // Index of the first event at or after `from` that has every field of `want`.
  size_t Find(const Json& want, size_t from = 0) const {
    for (size_t i = from; i < trace.size(); ++i) {
      bool match = true;
      for (auto& [k, v] : want.items())
        if (!trace[i].contains(k) || trace[i][k] != v) match = false;
      if (match) return i;
    }
    return npos;
  }
  std::vector<size_t> FindAll(const Json& want, size_t from = 0, size_t to = npos) const {
    std::vector<size_t> out;
    for (size_t i = Find(want, from); i < trace.size() && i < to; i = Find(want, i + 1)) out.push_back(i);
    return out;
  }
  double T(size_t i) const { return trace.at(i)["t"].get<double>(); }
  static constexpr size_t npos = static_cast<size_t>(-1);
};

Json State(int v) { return {{"ev", "state"}, {"value", v}}; }
Json Pref(const std::string& key) { return {{"ev", "pref"}, {"key", key}}; }
Json Label(const std::string& path) { return {{"ev", "label"}, {"path", path}}; }
Json Active(const std::string& path, bool on) { return {{"ev", "active"}, {"path", path}, {"active", on}}; }
Json Bar(const std::string& path) { return {{"ev", "barFilled"}, {"path", path}}; }

std::string F2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

TEST(LevelRunTest, TheFixtureLevelLoads) {
  std::string error;
  ASSERT_TRUE(SceneLoader::LoadFile(kFixtures + "/level_run.json", error)) << error;
}

// Level 1 twice (a gold best, then a slower bronze replay), then the finish
// screen's menu bar.
class ReplayRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = new HeadlessRun("level_run_replay.script"); }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  static inline HeadlessRun* run = nullptr;
  const HeadlessRun& r() const { return *run; }
  // The event indexes where each run's play begins (state 1).
  size_t PlayStart(int n) const { return r().FindAll(State(1)).at(n); }
};

TEST_F(ReplayRun, EndsNormally) {
  EXPECT_EQ(r().status, 0);
  ASSERT_FALSE(r().trace.empty());
  EXPECT_EQ(r().trace.back()["ev"], "end");
}

TEST_F(ReplayRun, FillingTheStartBarStartsPlayWithTheCountStopwatchMarkerAndEngine) {
  const size_t filled = r().Find(Bar("/Screens/Start/StartBar"));
  ASSERT_NE(filled, HeadlessRun::npos);
  EXPECT_LT(r().Find(Active("/Screens/Start", true)), filled);
  EXPECT_LT(r().Find({{"ev", "label"}, {"path", "/Player/HUD/Count"}, {"text", "0/3"}}), filled);
  const size_t play = PlayStart(0);
  EXPECT_EQ(r().T(play), r().T(filled));
  for (const char* path : {"/Player/HUD/Count", "/Player/HUD/Timer", "/Player/VelocityMarker"})
    EXPECT_LT(r().Find(Active(path, true), filled), play) << path;
  EXPECT_LT(r().Find({{"ev", "audio"}, {"path", "/Player"}, {"clip", "engine"}, {"action", "play"}}, filled), play);
  EXPECT_NE(r().Find({{"ev", "label"}, {"path", "/Player/HUD/Timer"}, {"text", "0.50"}}, play), HeadlessRun::npos);
}

TEST_F(ReplayRun, FirstRunCollectsEverythingAndRecordsANewBest) {
  const size_t play = PlayStart(0);
  size_t at = play;
  for (int n = 1; n <= 3; ++n) {
    at = r().Find({{"ev", "label"}, {"path", "/Player/HUD/Count"}, {"text", std::to_string(n) + "/3"}}, at);
    ASSERT_NE(at, HeadlessRun::npos) << n;
    EXPECT_EQ(r().Find({{"ev", "audio"}, {"path", "/GameManager"}, {"clip", "pickup"}}, at), at + 1) << n;
  }
  const size_t finished = r().Find(State(2), play);
  ASSERT_NE(finished, HeadlessRun::npos);

  // The count stays up, N/N, for the two-second wait; then the run is recorded.
  const size_t hidden = r().Find(Active("/Player/HUD/Count", false), finished);
  EXPECT_NEAR(r().T(hidden) - r().T(finished), 2.0, 0.03);
  const size_t current = r().Find(Pref("currentScore"), finished);
  const size_t tier = r().Find(Pref("progressLevel1"), finished);
  const size_t best = r().Find(Pref("highScoreLevel1"), finished);
  ASSERT_TRUE(current < tier && tier < best && best != HeadlessRun::npos);
  const double time = r().trace[current]["value"].get<double>();
  EXPECT_NEAR(time, r().T(finished) - r().T(play), 0.03);  // the stopwatch ran for play only
  EXPECT_LT(time, 6.0);
  EXPECT_EQ(r().trace[tier]["value"], 3);  // gold
  EXPECT_EQ(r().trace[best]["value"], r().trace[current]["value"]);

  // "new high score" and the fanfare, then the finish screen with this run.
  const size_t log = r().Find({{"ev", "log"}, {"msg", "new high score"}}, best);
  const size_t fanfare = r().Find({{"ev", "audio"}, {"path", "/GameManager"}, {"clip", "victory"}}, best);
  const size_t screen = r().Find(Active("/Screens/Finish", true), best);
  EXPECT_LT(log, screen);
  EXPECT_LT(fanfare, screen);
  EXPECT_LT(r().Find({{"ev", "label"}, {"path", "/Screens/Finish/CurrentScore"}, {"text", "Current Time: " + F2(time)}},
                     best),
            screen);
  EXPECT_LT(
      r().Find({{"ev", "label"}, {"path", "/Screens/Finish/HighScore"}, {"text", "Best Time: " + F2(time)}}, best),
      screen);
  EXPECT_LT(r().Find({{"ev", "audio"}, {"path", "/Player"}, {"clip", "engine"}, {"action", "stop"}}, best), screen);
  EXPECT_LT(r().Find(Active("/Levels/Level1", false), best), r().Find(Bar("/Screens/Finish/ReplayBar")));
}

TEST_F(ReplayRun, PauseRequestsOutsidePlayAreIgnored) { EXPECT_EQ(r().Find({{"ev", "timeScale"}}), HeadlessRun::npos); }

TEST_F(ReplayRun, ReplayCountsEveryCollectibleAgain) {
  const size_t replay = r().Find(Bar("/Screens/Finish/ReplayBar"));
  ASSERT_NE(replay, HeadlessRun::npos);
  const size_t restart = r().Find(State(0), replay);
  EXPECT_NEAR(r().T(restart) - r().T(replay), 2.0, 0.03);
  EXPECT_LT(r().Find({{"ev", "label"}, {"path", "/Player/HUD/Count"}, {"text", "0/3"}}, replay), restart);
  EXPECT_EQ(r().FindAll(Active("/Levels/Level1/Collectible1", true), replay).size(), 1u);
  EXPECT_LT(r().Find(Active("/Screens/Start", true), replay), restart);
  EXPECT_EQ(r().FindAll(State(1)).size(), 2u);
  EXPECT_EQ(r().FindAll(State(2)).size(), 2u);
}

TEST_F(ReplayRun, SlowerReplayIsNoBestAndKeepsTheGoldMedal) {
  const size_t second = PlayStart(1);
  const double firstTime = r().trace[r().Find(Pref("currentScore"))]["value"].get<double>();
  const size_t current = r().Find(Pref("currentScore"), second);
  ASSERT_NE(current, HeadlessRun::npos);
  const double time = r().trace[current]["value"].get<double>();
  EXPECT_GT(time, 9.0);  // slower than silver: bronze
  EXPECT_LE(time, 14.0);
  const size_t tier = r().Find(Pref("progressLevel1"), second);
  EXPECT_EQ(tier, current + 1);
  EXPECT_EQ(r().trace[tier]["value"], 3);  // the gold stays
  EXPECT_EQ(r().Find(Pref("highScoreLevel1"), second), HeadlessRun::npos);
  EXPECT_EQ(r().FindAll({{"ev", "log"}, {"msg", "new high score"}}).size(), 1u);
  EXPECT_EQ(r().Find({{"ev", "audio"}, {"clip", "victory"}}, second), HeadlessRun::npos);
  const size_t screen = r().Find(Active("/Screens/Finish", true), second);
  EXPECT_LT(r().Find({{"ev", "label"}, {"path", "/Screens/Finish/CurrentScore"}, {"text", "Current Time: " + F2(time)}},
                     second),
            screen);
  // The best-time line was already showing the first run's time.
  EXPECT_EQ(r().Find(Label("/Screens/Finish/HighScore"), second), HeadlessRun::npos);
  EXPECT_NE(r().Find({{"ev", "label"}, {"path", "/Screens/Finish/HighScore"}, {"text", "Best Time: " + F2(firstTime)}}),
            HeadlessRun::npos);
}

TEST_F(ReplayRun, MenuBarReloadsTheSceneWithGameStateZeroAndTheRecordsKept) {
  const size_t menu = r().Find(Bar("/Screens/Finish/MenuBar"));
  ASSERT_NE(menu, HeadlessRun::npos);
  EXPECT_EQ(r().Find(State(0), menu), menu + 1);
  const size_t reload = r().Find({{"ev", "scene"}, {"name", "level_run"}}, menu);
  ASSERT_NE(reload, HeadlessRun::npos);
  EXPECT_NEAR(r().T(reload) - r().T(menu), 1.0, 0.03);
  EXPECT_EQ(r().Find({{"ev", "state"}}, reload), HeadlessRun::npos);  // still 0 after the reload

  Prefs::Open(r().prefs);
  EXPECT_EQ(Prefs::GetInt("progressLevel1"), 3);
  EXPECT_GT(Prefs::GetFloat("highScoreLevel1"), 0.f);
  EXPECT_GT(Prefs::GetFloat("currentScore"), Prefs::GetFloat("highScoreLevel1"));
  Prefs::OpenInMemory();
}

// Pause and resume by the key p, the back button, a double click on the ship
// and the pause screen's resume bar; then leave by its menu bar.
class PauseRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = new HeadlessRun("level_run_pause.script"); }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  static inline HeadlessRun* run = nullptr;
  const HeadlessRun& r() const { return *run; }
};

TEST_F(PauseRun, EachControlTogglesPauseDuringPlay) {
  EXPECT_EQ(r().status, 0);
  const size_t play = r().Find(State(1));
  ASSERT_NE(play, HeadlessRun::npos);
  EXPECT_EQ(r().Find({{"ev", "timeScale"}}), r().Find({{"ev", "timeScale"}}, play));  // none on the start screen

  const struct {
    const char* control;
    double pause, resume;  // script times
  } toggles[] = {{"key p", 3.7, 3.9}, {"back button", 4.1, 4.3}, {"double click on the ship", 4.8, 5.4}};
  const auto scales = r().FindAll({{"ev", "timeScale"}});
  ASSERT_EQ(scales.size(), 10u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(toggles[i].control);
    const size_t paused = scales[2 * i], resumed = scales[2 * i + 1];
    EXPECT_EQ(r().trace[paused]["value"], 0);
    EXPECT_NEAR(r().T(paused), toggles[i].pause, 0.02);
    EXPECT_EQ(r().trace[resumed]["value"], 1);
    EXPECT_NEAR(r().T(resumed), toggles[i].resume, 0.02);
    EXPECT_EQ(r().Find(Active("/Screens/Pause", true), paused), paused + 1);
    EXPECT_EQ(r().Find(Active("/Player/Arrows", true), paused), paused + 2);
    EXPECT_EQ(r().Find(Active("/Screens/Pause", false), resumed), resumed + 1);
    // The stopwatch stands still from the frame after the pause.
    for (size_t label : r().FindAll(Label("/Player/HUD/Timer"), paused, resumed))
      EXPECT_EQ(r().trace[label]["frame"], r().trace[paused]["frame"]);
  }
  const size_t resumeBar = r().Find(Bar("/Screens/Pause/ResumeBar"));
  ASSERT_NE(resumeBar, HeadlessRun::npos);
  EXPECT_EQ(scales[7], resumeBar + 1);
  EXPECT_EQ(r().trace[scales[7]]["value"], 1);
  EXPECT_EQ(r().Find(Active("/Screens/Pause", false), resumeBar), resumeBar + 2);
}

TEST_F(PauseRun, PauseMenuBarLeavesBeforeAnyFinishOrRecord) {
  const size_t menu = r().Find(Bar("/Screens/Pause/MenuBar"));
  ASSERT_NE(menu, HeadlessRun::npos);
  // Time runs again before the restart starts, then play is left.
  EXPECT_EQ(r().trace.at(menu + 1)["ev"], "timeScale");
  EXPECT_EQ(r().trace.at(menu + 1)["value"], 1);
  EXPECT_EQ(r().trace.at(menu + 2)["ev"], "state");
  EXPECT_EQ(r().trace.at(menu + 2)["value"], 0);
  const size_t reload = r().Find({{"ev", "scene"}}, menu);
  ASSERT_NE(reload, HeadlessRun::npos);
  EXPECT_NEAR(r().T(reload) - r().T(menu), 1.0, 0.03);
  EXPECT_EQ(r().Find(State(2)), HeadlessRun::npos);
  EXPECT_EQ(r().Find(Active("/Screens/Finish", true)), HeadlessRun::npos);
  EXPECT_EQ(r().Find({{"ev", "pref"}}), HeadlessRun::npos);
  EXPECT_EQ(r().Find({{"ev", "state"}}, reload), HeadlessRun::npos);
}

// Looking away (a lost window focus, a hidden page, the headset's menu)
// pauses a level in play and never resumes one.
TEST(BlurRun, LookingAwayPausesPlayOnlyAndTheStopwatchStandsStill) {
  const HeadlessRun r("level_run_blur.script");
  EXPECT_EQ(r.status, 0);
  const size_t play = r.Find(State(1));
  ASSERT_NE(play, HeadlessRun::npos);
  const auto scales = r.FindAll({{"ev", "timeScale"}});
  ASSERT_EQ(scales.size(), 2u);  // the start screen's blur and the second one change nothing
  const size_t paused = scales[0], resumed = scales[1];
  EXPECT_EQ(r.trace[paused]["value"], 0);
  EXPECT_NEAR(r.T(paused), 3.5, 0.02);
  // In the same frame (the start screen, still fading out, goes first).
  const size_t shown = r.Find(Active("/Screens/Pause", true), paused);
  ASSERT_NE(shown, HeadlessRun::npos);
  EXPECT_EQ(r.trace[shown]["frame"], r.trace[paused]["frame"]);
  EXPECT_EQ(r.trace[resumed]["value"], 1);
  EXPECT_NEAR(r.T(resumed), 5.0, 0.02);
  // Held still in the very frame it was asked for: no tick of the stopwatch
  // comes after it while away.
  for (size_t label : r.FindAll(Label("/Player/HUD/Timer"), paused, resumed))
    EXPECT_EQ(r.trace[label]["frame"], r.trace[paused]["frame"]);
}

}  // namespace
}  // namespace gf
