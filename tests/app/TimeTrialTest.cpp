// The time trial through the game binary: level 1 raced again and again on
// one records file, by the autopilot and by a player holding a straight
// line, with the ghost, the splits and the restart seen in the trace.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "engine/prefs/Prefs.h"
#include "play/GhostRun.h"

namespace gf {
namespace {

using nlohmann::json;
using Trace = std::vector<json>;

// `err`, when given, receives the run's stderr; else it must hold no warning.
Trace Play(const std::string& args, const std::string& prefs, const std::string& tag, int level = 1, int seconds = 20,
           std::string* err = nullptr) {
  const std::string trace = test::TempPath(tag + ".jsonl");
  const test::RunResult r = test::RunBinary(fmt::format(
      "--headless --start-level {} --seconds {} {} --prefs '{}' --trace '{}'", level, seconds, args, prefs, trace));
  EXPECT_EQ(r.status, 0) << r.err;
  if (err)
    *err = r.err;
  else
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  Trace lines;
  std::istringstream in(test::ReadFile(trace));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

std::vector<json> Events(const Trace& t, const std::string& ev) {
  std::vector<json> out;
  for (const json& l : t)
    if (l["ev"] == ev) out.push_back(l);
  return out;
}

long FrameOf(const Trace& t, const std::string& ev, const std::string& key, const json& value) {
  for (const json& l : t)
    if (l["ev"] == ev && l.contains(key) && l[key] == value) return l["frame"].get<long>();
  return -1;
}

// The frames in which play began and ended.
std::pair<long, long> PlayFrames(const Trace& t) {
  return {FrameOf(t, "state", "value", 1), FrameOf(t, "state", "value", 2)};
}

bool GhostFlewThroughPlay(const Trace& t) {
  const auto [begin, end] = PlayFrames(t);
  bool shownAtStart = false, hiddenAtEnd = false;
  for (const json& a : Events(t, "active")) {
    if (a["path"] != "/Ghost") continue;
    if (a["active"] == true && a["frame"] == begin) shownAtStart = true;
    if (a["active"] == false && a["frame"] == end) hiddenAtEnd = true;
    if (a["active"] == false && a["frame"] > begin && a["frame"] < end) return false;
  }
  return shownAtStart && hiddenAtEnd;
}

std::string StoredGhost(const std::string& prefs) {
  Prefs::Open(prefs);
  std::string bytes = Prefs::GetBlob("ghostLevel1");
  Prefs::Close();
  return bytes;
}

std::string FinishDifference(const Trace& t) {
  for (const json& l : Events(t, "label"))
    if (l["path"] == "/Screens/Finish/Difference") return l["text"];
  return "";
}

// A player who fills the start bar and then holds the touchpad looking
// straight ahead: level 1 is a line, and this beats the careful autopilot.
const char* kStraightHold = R"(2.0  lookat /Screens/Start/StartBar
2.1  press
4.4  release
4.6  look 0 0
4.7  press
14.0 release
)";

TEST(TimeTrial, LevelRacedAgainOnOneStoreFliesTheBestGhostWithSplitsAndKeepsOnlyTheFastest) {
  const std::string prefs = test::TempPath("records.sqlite3"), hold = test::TempPath("hold.script");
  std::remove(prefs.c_str());
  test::WriteFile(hold, kStraightHold);

  // First-ever run: nothing to race, so no ghost and no splits; its ghost is
  // stored in the very frame that stores its best time.
  const Trace first = Play("--autopilot", prefs, "first");
  EXPECT_EQ(FrameOf(first, "active", "path", "/Ghost"), -1);
  EXPECT_TRUE(Events(first, "split").empty());
  const long bestFrame = FrameOf(first, "pref", "key", "highScoreLevel1");
  ASSERT_GE(bestFrame, 0);
  EXPECT_EQ(FrameOf(first, "prefBlob", "key", "ghostLevel1"), bestFrame);
  EXPECT_EQ(FinishDifference(first), "");

  // The same flight again: the ghost flies all through play, and every
  // pick-up has a split, level with the ghost.
  const Trace again = Play("--autopilot", prefs, "again");
  EXPECT_TRUE(GhostFlewThroughPlay(again));
  const auto splits = Events(again, "split");
  ASSERT_EQ(splits.size(), 5u);
  for (size_t k = 0; k < splits.size(); ++k) {
    EXPECT_EQ(splits[k]["pickup"], k + 1);
    EXPECT_GT(splits[k]["time"].get<double>(), 0.0);
    EXPECT_EQ(splits[k]["delta"], 0) << splits[k];
  }
  EXPECT_EQ(FinishDifference(again), "Against your best: 0.00");
  EXPECT_EQ(FrameOf(again, "prefBlob", "key", "ghostLevel1"), -1) << "an equal time is no new best";

  // A faster run takes over, ghost and all, and is ahead at the finish.
  const Trace faster = Play("--input '" + hold + "'", prefs, "faster");
  EXPECT_TRUE(GhostFlewThroughPlay(faster));
  EXPECT_EQ(Events(faster, "split").back()["delta"].get<double>() < 0.0, true);
  EXPECT_EQ(FrameOf(faster, "prefBlob", "key", "ghostLevel1"), FrameOf(faster, "pref", "key", "highScoreLevel1"));
  EXPECT_EQ(FinishDifference(faster).rfind("Against your best: -", 0), 0u) << FinishDifference(faster);
  const std::string fastGhost = StoredGhost(prefs);

  // A slower replay races that ghost, is behind, and leaves it as it was.
  const Trace slower = Play("--autopilot", prefs, "slower");
  EXPECT_TRUE(GhostFlewThroughPlay(slower));
  ASSERT_EQ(Events(slower, "split").size(), 5u);
  EXPECT_GT(Events(slower, "split").back()["delta"].get<double>(), 0.0);
  bool behindShownInRed = false;
  for (const json& l : Events(slower, "label"))
    if (l["path"] == "/Player/Head/HUD/Split" && l["text"].get<std::string>().rfind("+", 0) == 0)
      behindShownInRed = true;
  EXPECT_TRUE(behindShownInRed);
  EXPECT_EQ(FinishDifference(slower).rfind("Against your best: +", 0), 0u) << FinishDifference(slower);
  EXPECT_TRUE(StoredGhost(prefs) == fastGhost) << "a slower run must not replace the faster one's ghost";
  GhostRun kept;
  std::string why;
  ASSERT_TRUE(GhostRun::Decode(fastGhost, kept, why)) << why;
  Prefs::Open(prefs);
  EXPECT_EQ(kept.finishTime, Prefs::GetFloat("highScoreLevel1"));
  Prefs::Close();
  EXPECT_EQ(kept.splits.size(), 5u);

  const test::RunResult rec = test::RunBinary("records --json --prefs '" + prefs + "'");
  ASSERT_EQ(rec.status, 0) << rec.err;
  const json level = json::parse(rec.out)["levels"][0];
  EXPECT_EQ(level["attempts"], 4);
  EXPECT_EQ(level["finishes"], 4);
  EXPECT_EQ(level["ghost"], kept.samples.size());
}

// The racing autopilot flies the same line every time, so on its second
// run of a level it rides level with its own ghost at every pick-up.
TEST(TimeTrial, RacingAutopilotRacesItsOwnGhostOnEveryKindOfLevel) {
  struct Level {
    int number, pickups;
  };
  for (const Level level : {Level{1, 5}, Level{6, 9}, Level{10, 13}}) {
    SCOPED_TRACE(level.number);
    const std::string prefs = test::TempPath("records.sqlite3");
    std::remove(prefs.c_str());
    // Long enough for the level; what the autopilot flies after it is
    // left out below.
    Trace runs[2];
    for (Trace& t : runs) t = Play("--racing", prefs, "racing", level.number, 90);
    const auto [begin, end] = PlayFrames(runs[1]);
    std::vector<json> splits;
    for (const json& s : Events(runs[1], "split"))
      if (s["frame"].get<long>() <= end) splits.push_back(s);
    EXPECT_TRUE(GhostFlewThroughPlay(runs[1]));
    ASSERT_EQ(splits.size(), static_cast<size_t>(level.pickups));
    for (const json& s : splits) EXPECT_EQ(s["delta"], 0) << s;
    for (const json& s : Events(runs[0], "split"))
      EXPECT_GT(s["frame"].get<long>(), PlayFrames(runs[0]).second) << "a first run has nothing to race";
  }
}

// The same within one run of the game: the racing autopilot finishes, the
// player fills Replay, and the autopilot races the level again.
TEST(TimeTrial, RacingAutopilotReplayingTheLevelInOneRunRidesItsGhost) {
  const std::string prefs = test::TempPath("records.sqlite3"), script = test::TempPath("replay.script");
  std::remove(prefs.c_str());
  test::WriteFile(script, R"(9.0  autopilot off
10.5 lookat /Screens/Finish/ReplayBar
11.0 press
13.3 release
15.8 autopilot racing
)");
  const Trace t = Play("--racing --input '" + script + "'", prefs, "replay", 1, 25);
  ASSERT_GE(FrameOf(t, "barFilled", "path", "/Screens/Finish/ReplayBar"), 0);
  std::vector<long> plays;
  for (const json& l : Events(t, "state"))
    if (l["value"] == 1) plays.push_back(l["frame"].get<long>());
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(FrameOf(t, "active", "path", "/Ghost"), plays[1]) << "the ghost flies from the second run on";
  const auto splits = Events(t, "split");
  ASSERT_EQ(splits.size(), 5u);
  for (const json& s : splits) {
    EXPECT_GT(s["frame"].get<long>(), plays[1]);
    EXPECT_EQ(s["delta"], 0) << s;
  }
}

TEST(TimeTrial, StoredGhostThatCannotBeTrustedIsIgnoredWithOneWarningAndReplaced) {
  GhostRun fine;
  fine.level = 1;
  fine.finishTime = 100.f;
  fine.samples.resize(50);
  auto with = [&](auto change) {
    GhostRun r = fine;
    change(r);
    return r.Encode();
  };
  std::string laterFormat = fine.Encode();
  laterFormat[4] = 2;
  std::string flipped = fine.Encode();
  flipped[flipped.size() / 2] ^= 0x10;
  struct Case {
    const char* name;
    std::string stored;
    const char* why;
  };
  const Case cases[] = {
      {"not a ghost at all", "\x01\x02garbage", "not a ghost"},
      {"a later format", laterFormat, "format 2"},
      {"a changed byte", flipped, "checksum"},
      {"another level's", with([](GhostRun& r) { r.level = 4; }), "belongs to level 4"},
      {"another run's", with([](GhostRun& r) { r.finishTime = 55.f; }), "not of the best time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefs = test::TempPath("records.sqlite3");
    std::remove(prefs.c_str());
    Prefs::Open(prefs);
    Prefs::SetFloat("highScoreLevel1", 100.f);
    Prefs::SetBlob("ghostLevel1", c.stored);
    Prefs::Close();

    std::string err;
    const Trace t = Play("--autopilot", prefs, "untrusted", 1, 20, &err);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("ignoring the stored ghost \"ghostLevel1\": "), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_EQ(FrameOf(t, "active", "path", "/Ghost"), -1) << "an untrusted ghost must not fly";
    EXPECT_TRUE(Events(t, "split").empty());
    // The run beats the stored time: its own ghost takes the bad one's place.
    EXPECT_EQ(FrameOf(t, "prefBlob", "key", "ghostLevel1"), FrameOf(t, "pref", "key", "highScoreLevel1"));
    EXPECT_EQ(FinishDifference(t).rfind("Against your best: -9", 0), 0u) << FinishDifference(t);
    EXPECT_TRUE(GhostFlewThroughPlay(Play("--autopilot", prefs, "next")));
  }
}

struct RestartCase {
  const char* name;
  const char* restart;  // script lines that restart the paused level at 8.0
};

TEST(TimeTrial, PausedLevelRestartsAtOnceFromItsStartScreen) {
  const RestartCase cases[] = {
      {"the key r", "8.0 key r\n"},
      {"the restart bar", "8.0 lookat /Screens/Pause/RestartBar\n8.1 press\n10.4 release\n"},
  };
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefs = test::TempPath("records.sqlite3"), script = test::TempPath("restart.script");
    std::remove(prefs.c_str());
    // Into play, a pick-up or two, "r" while flying (ignored), pause, restart.
    test::WriteFile(script, std::string(kStraightHold).substr(0, std::string(kStraightHold).find("14.0")) +
                                "5.8  key r\n7.5  key p\n7.6  release\n" + c.restart);
    const Trace t = Play("--input '" + script + "'", prefs, "restart");
    const long paused = FrameOf(t, "timeScale", "value", 0);
    ASSERT_GE(paused, 0);
    long restartedAt = -1;
    for (const json& l : t)
      if (l["ev"] == "state" && l["value"] == 0 && l["frame"].get<long>() > paused) {
        restartedAt = l["frame"].get<long>();
        break;
      }
    ASSERT_GT(restartedAt, paused) << "the level never left play";
    // Everything in the restart's own frame: no reload, no fade, no finish.
    bool countReset = false, startShown = false, pauseHidden = false, timeRuns = false, timerReset = false;
    for (const json& l : t) {
      // The stopwatch is hidden at the restart (it steps aside for the pause screen already).
      if (l["ev"] == "active" && l["path"] == "/Player/Head/HUD/Timer" && l["frame"].get<long>() <= restartedAt)
        timerReset = l["active"] == false;
      if (l["frame"].get<long>() != restartedAt) continue;
      if (l["ev"] == "label" && l["path"] == "/Player/Head/HUD/Count" && l["text"] == "0/5") countReset = true;
      if (l["ev"] == "active" && l["path"] == "/Screens/Start" && l["active"] == true) startShown = true;
      if (l["ev"] == "active" && l["path"] == "/Screens/Pause" && l["active"] == false) pauseHidden = true;
      if (l["ev"] == "timeScale" && l["value"] == 1) timeRuns = true;
    }
    EXPECT_TRUE(countReset && startShown && pauseHidden && timeRuns && timerReset)
        << countReset << startShown << pauseHidden << timeRuns << timerReset;
    EXPECT_EQ(Events(t, "scene").size(), 1u) << "the scene was reloaded";
    EXPECT_EQ(FrameOf(t, "pref", "key", "highScoreLevel1"), -1) << "the dropped run was recorded";
    EXPECT_EQ(FrameOf(t, "prefBlob", "key", "ghostLevel1"), -1);
    const auto played = Events(t, "state");
    EXPECT_EQ(std::count_if(played.begin(), played.end(), [](const json& l) { return l["value"] == 1; }), 1)
        << "\"r\" during play must not restart";
    Prefs::Open(prefs);
    EXPECT_EQ(Prefs::GetInt("attemptsLevel1"), 1);
    EXPECT_EQ(Prefs::GetInt("finishesLevel1"), 0);
    Prefs::Close();
  }
}

// The last pick-up ends the run: its split and the finish screen's
// difference are one number, rounded once, whatever the frame's timing.
TEST(TimeTrial, TheLastSplitIsTheFinishScreensDifference) {
  const std::string prefs = test::TempPath("records.sqlite3"), hold = test::TempPath("hold.script");
  std::remove(prefs.c_str());
  test::WriteFile(hold, kStraightHold);
  Play("--autopilot", prefs, "best");
  // Frames of another length than the best run's: the frame that took the
  // last pick-up is counted whole in the finish time (it was "-0.03" at the
  // last pick-up and "Against your best: -0.01" at 30 frames a second).
  for (const std::string& args : {"--input '" + hold + "'", std::string("--autopilot --fps 30"),
                                  std::string("--racing --fps 24"), std::string("--autopilot --fps 50 --seed 2")}) {
    SCOPED_TRACE(args);
    const Trace t = Play(args, prefs, "against");
    const auto splits = Events(t, "split");
    ASSERT_FALSE(splits.empty());
    const float delta = splits.back()["delta"].get<float>();
    const std::string shown = delta == 0.f ? "0.00" : fmt::format("{:+.2f}", delta);
    EXPECT_EQ(FinishDifference(t), "Against your best: " + shown);
    for (const json& p : Events(t, "pref")) {
      if (p["key"] == "currentScore") {
        EXPECT_EQ(splits.back()["time"].get<float>(), p["value"].get<float>());
      }
    }
  }
}

// The simulation does not follow the display: the same flight at a headset's
// three usual rates finishes at one time, to within a frame of the slowest.
TEST(TimeTrial, TheSameFlightAt72_90And120HzFinishesAtTheSameTime) {
  const std::string hold = test::TempPath("hold.script");
  test::WriteFile(hold, kStraightHold);
  std::vector<float> times;
  for (const int fps : {72, 90, 120}) {
    SCOPED_TRACE(fps);
    const std::string prefs = test::TempPath(fmt::format("records{}.sqlite3", fps));
    std::remove(prefs.c_str());
    const Trace t = Play(fmt::format("--input '{}' --fps {}", hold, fps), prefs, fmt::format("rate{}", fps));
    ASSERT_GE(PlayFrames(t).second, 0) << "the flight did not finish";
    for (const json& p : Events(t, "pref"))
      if (p["key"] == "currentScore") times.push_back(p["value"].get<float>());
  }
  ASSERT_EQ(times.size(), 3u);
  for (const float t : times) EXPECT_NEAR(t, times[0], 1.f / 72.f) << times[0] << " " << times[1] << " " << times[2];
}

// "Share my best" on the finish screen hands the level's best run on: a run
// without a clipboard (headless) names the command that prints its code.
TEST(TimeTrial, TheFinishScreensShareBarHandsTheBestRunOn) {
  const std::string prefs = test::TempPath("records.sqlite3"), script = test::TempPath("share.script");
  std::remove(prefs.c_str());
  test::WriteFile(script,
                  std::string(kStraightHold) + "15.0 lookat /Screens/Finish/ShareBar\n15.1 press\n18.0 release\n");
  const Trace t = Play("--input '" + script + "'", prefs, "share");
  ASSERT_GE(PlayFrames(t).second, 0) << "the flight did not finish";
  std::vector<std::string> said;
  for (const json& l : Events(t, "label"))
    if (l["path"] == "/Screens/Finish/ShareResult") said.push_back(l["text"]);
  EXPECT_EQ(said, std::vector<std::string>{"gazeflight ghost export 1 prints its code"});
  EXPECT_EQ(FrameOf(t, "barFilled", "path", "/Screens/Finish/ReplayBar"), -1);
  EXPECT_EQ(FrameOf(t, "barFilled", "path", "/Screens/Finish/MenuBar"), -1);
}

// Whether the start screen was up at the end of any frame the game was
// paused in (its text would sit over the pause screen's).
bool StartScreenOverPause(const Trace& t) {
  bool paused = false, start = false;
  long frame = -1;
  for (const json& l : t) {
    if (l["frame"].get<long>() != frame) {
      if (paused && start) return true;
      frame = l["frame"].get<long>();
    }
    if (l["ev"] == "timeScale") paused = l["value"] == 0;
    if (l["ev"] == "active" && l["path"] == "/Screens/Start") start = l["active"] == true;
  }
  return paused && start;
}

// A pause or a restart at any moment of a level's life leaves a level to
// play: after the last of them, the start bar fills and play begins, and
// "p" pauses it. Each case ends by filling the start bar again at 10 s and
// pausing at 14 s, where the case leaves a start screen to fill.
TEST(TimeTrial, PauseOrRestartAtAnyMomentLeavesAPlayableLevel) {
  const std::string fill = "2.0 lookat /Screens/Start/StartBar\n2.1 press\n4.3 release\n";  // play from 4.1 s
  const std::string again = "10.0 lookat /Screens/Start/StartBar\n10.1 press\n12.4 release\n14.0 key p\n";
  struct Case {
    const char* name;
    std::string script;
    int plays;  // times play begins
  };
  const Case cases[] = {
      {"pause, then restart, as the start screen fades out", fill + "4.3 key p\n4.4 key r\n" + again, 2},
      {"restart again as the new start screen fades out",
       fill +
           "4.3 key p\n4.4 key r\n5.0 lookat /Screens/Start/StartBar\n5.1 press\n7.4 release\n7.5 key p\n7.6 key r\n" +
           again,
       3},
      {"pause, resume and pause as the start screen fades out", fill + "4.3 key p\n4.6 key p\n5.0 key p\n", 1},
      {"restart in the frames after the start",
       "2.0 lookat /Screens/Start/StartBar\n2.1 press\n4.12 release\n4.13 key p\n4.14 key r\n" + again, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefs = test::TempPath("records.sqlite3"), script = test::TempPath("moments.script");
    std::remove(prefs.c_str());
    test::WriteFile(script, c.script);
    const Trace t = Play("--input '" + script + "'", prefs, "moments");
    const auto states = Events(t, "state");
    const long plays = std::count_if(states.begin(), states.end(), [](const json& l) { return l["value"] == 1; });
    EXPECT_EQ(plays, c.plays) << "the start bar no longer starts the level";
    const auto scales = Events(t, "timeScale");
    ASSERT_FALSE(scales.empty());
    EXPECT_EQ(scales.back()["value"], 0) << "the last \"p\" did not pause";
    EXPECT_FALSE(StartScreenOverPause(t)) << "the start screen was up while paused";
  }

  // During a scene load: the pause screen's menu bar fades out and loads
  // the menu a second later. Neither key may hold the fade or the load, or
  // start anything in the level being left; from the menu a level plays to
  // its finish.
  {
    const std::string prefs = test::TempPath("records.sqlite3"), script = test::TempPath("load.script");
    const std::string leave = fill + "5.0 key p\n5.1 lookat /Screens/Pause/MenuBar\n5.2 press\n";
    std::remove(prefs.c_str());
    test::WriteFile(script, leave + "8.0 release\n");
    const Trace first = Play("--input '" + script + "'", prefs, "load", 1, 12);
    const long filled = FrameOf(first, "barFilled", "path", "/Screens/Pause/MenuBar");
    double filledAt = -1, loadedAt = -1;
    for (const json& l : first) {
      if (l["frame"] == filled && filledAt < 0) filledAt = l["t"].get<double>();
      if (l["ev"] == "scene" && filledAt > 0 && loadedAt < 0) loadedAt = l["t"].get<double>();
    }
    ASSERT_GT(filledAt, 0);
    ASSERT_GT(loadedAt, filledAt);
    for (const double at : {filledAt + 0.02, filledAt + 0.5, loadedAt, loadedAt + 0.02}) {
      SCOPED_TRACE(at - filledAt);
      std::remove(prefs.c_str());
      test::WriteFile(script, leave + fmt::format("{0} release\n{0} key p\n{1} key r\n{2} key p\n{3} autopilot on\n",
                                                  at, at + 0.01, at + 0.02, loadedAt + 1.0));
      const Trace t = Play("--input '" + script + "'", prefs, "load", 1, 70);
      long loads = 0, plays = 0, finishes = 0;
      for (const json& l : t) {
        const double when = l["t"].get<double>();
        if (l["ev"] == "scene" && when > filledAt && when < loadedAt + 0.5) ++loads;
        if (l["ev"] == "state" && l["value"] == 1 && when > filledAt && when < loadedAt + 0.5) ++plays;
        if (l["ev"] == "state" && l["value"] == 2 && when > loadedAt) ++finishes;
      }
      EXPECT_EQ(loads, 1) << "the menu was not loaded once";
      EXPECT_EQ(plays, 0) << "the level being left began again";
      EXPECT_GE(finishes, 1) << "no level was played to its finish after the load";
      const auto scales = Events(t, "timeScale");
      EXPECT_TRUE(scales.empty() || scales.back()["value"] == 1) << "left paused";
    }
  }

  // At the finish: on the frame of the last pick-up, and during the fade
  // to the finish screen, neither a pause nor a restart stops the finish.
  const std::string prefs = test::TempPath("records.sqlite3");
  std::remove(prefs.c_str());
  const Trace first = Play("--autopilot", prefs, "finish");
  double finishedAt = -1;
  for (const json& l : Events(first, "state"))
    if (l["value"] == 2) finishedAt = l["t"].get<double>();
  ASSERT_GT(finishedAt, 0);
  for (const double after : {0.0, 0.5, 1.5}) {
    SCOPED_TRACE(after);
    std::remove(prefs.c_str());
    const std::string script = test::TempPath("finish.script");
    test::WriteFile(script,
                    fmt::format("{0} key p\n{0} back\n{1} key r\n", finishedAt + after, finishedAt + after + 0.02));
    const Trace t = Play("--autopilot --input '" + script + "'", prefs, "finish", 1, 25);
    // A pause asked for before the last pick-up lands is a pause, and the
    // restart then flies the level again: either way it ends finished.
    EXPECT_GE(FrameOf(t, "active", "path", "/Screens/Finish"), 0) << "no finish screen";
    EXPECT_GE(FrameOf(t, "pref", "key", "highScoreLevel1"), 0);
    const auto scales = Events(t, "timeScale");
    EXPECT_TRUE(scales.empty() || scales.back()["value"] == 1) << "left paused";
  }
}

}  // namespace
}  // namespace gf
