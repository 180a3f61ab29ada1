// Several games on one records file. Games started at the same moment on a
// file that does not exist yet must all save (no "table already exists", no
// "database is locked" turning one memory-only, nobody moving aside a store
// another has just made), and a game that read the file before another saved
// a better record must not overwrite it when it finishes later: records only
// ever improve, and the counts of runs begun and finished add up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "ReliabilityKit.h"

namespace gf::reliability {
namespace {

struct Game {
  std::vector<std::string> args;
  const char* script = nullptr;  // input script text, if any
};

// What a trace says the game saved: per key the last value it wrote, and
// (into `writes`) how many times it wrote it: a count is one write for each
// run it counted, whatever it had read from the file first.
Records SavedBy(const std::string& trace, Records* writes = nullptr) {
  Records saved;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || j.value("ev", "") != "pref") continue;
    saved[j["key"]] = j["value"].get<double>();
    if (writes) (*writes)[j["key"]] += 1;
  }
  return saved;
}

TEST(SharedStore, GamesStartedTogetherOnANewFileAllSaveAndKeepTheBestRecords) {
  // Three levels played at once; level 1 also by a slower player who starts
  // flying six seconds in, finishes after the fast one and never saw its time.
  const std::vector<Game> games = {
      {{"--autopilot", "--start-level", "1"}},
      {{"--autopilot", "--start-level", "2"}},
      {{"--autopilot", "--start-level", "3"}},
      {{"--start-level", "1"}, "0 autopilot off\n6 autopilot on\n"},
  };
  const int rounds = kSanitized ? 3 : 12;
  // Headless games run far faster than real time, so on a loaded machine the
  // slow player can open the store after the fast one has already saved, see
  // its time, and rightly write none. Such a round still checks what is on
  // disk; the overlap itself must happen in some round.
  int roundsBothSaved = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    const fs::path store = dir / "new" / "records.sqlite3";
    std::vector<pid_t> pids;
    for (size_t g = 0; g < games.size(); ++g) {
      const std::string n = std::to_string(g);
      std::vector<std::string> args = {
          "--headless", "--seconds", "40", "--prefs", store.string(), "--trace", (dir / ("trace" + n)).string()};
      args.insert(args.end(), games[g].args.begin(), games[g].args.end());
      if (games[g].script) {
        WriteText(dir / ("script" + n), games[g].script);
        args.insert(args.end(), {"--input", (dir / ("script" + n)).string()});
      }
      pids.push_back(Spawn(args, dir / ("out" + n), dir / ("err" + n)));
    }
    std::map<std::string, std::vector<double>> written;
    Records counted;
    for (size_t g = 0; g < games.size(); ++g) {
      const std::string n = std::to_string(g);
      EXPECT_EQ(Wait(pids[g]), 0) << "game " << g;
      EXPECT_EQ(ReadText(dir / ("err" + n)), "") << "game " << g;
      for (const auto& [key, value] : SavedBy(ReadText(dir / ("trace" + n)), &counted)) written[key].push_back(value);
    }
    ASSERT_TRUE(written.contains("highScoreLevel1") && written.contains("highScoreLevel3"));
    if (written["highScoreLevel1"].size() == 2u) ++roundsBothSaved;

    const auto onDisk = ReadStoreFromOutside(store);
    ASSERT_TRUE(onDisk) << "the store reads as ours";
    for (const auto& [key, values] : written) {
      if (key == "currentScore") continue;  // the last run, whoever ran it
      const bool isTime = key.rfind("highScoreLevel", 0) == 0;
      // Counts add up: one for every run any game counted, also when a game
      // opened the file after another had saved its count.
      const bool isCount = key.rfind("attemptsLevel", 0) == 0 || key.rfind("finishesLevel", 0) == 0;
      const double best = isCount  ? counted[key]
                          : isTime ? *std::min_element(values.begin(), values.end())
                                   : *std::max_element(values.begin(), values.end());
      ASSERT_TRUE(onDisk->contains(key)) << key << " was lost";
      EXPECT_EQ(static_cast<float>(onDisk->at(key)), static_cast<float>(best)) << key;
    }
    EXPECT_FALSE(fs::exists(store.string() + ".corrupt-1")) << "nobody moved the new store aside";
  }
  EXPECT_GT(roundsBothSaved, 0) << "in no round did both level 1 games save a best time";
}

// Settings changed at once by several programs: each `settings set` reads,
// changes one key and writes the file back; none may put back a value
// another has just changed. Each round starts three at the same moment.
TEST(SharedStore, SettingsSetAtOnceOnDifferentKeysKeepsEveryChange) {
  const char* const sets[][2] = {{"volume", "0.3"}, {"gazeFillTime", "1.5"}, {"invertY", "true"}};
  const int rounds = kSanitized ? 5 : 30;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    const fs::path file = dir / "settings.json";
    WriteText(file, R"({"volume": 1, "gazeFillTime": 2, "invertY": false})");
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(sets); ++i)
      pids.push_back(Spawn({"settings", "--settings", file.string(), "set", sets[i][0], sets[i][1]},
                           dir / ("out" + std::to_string(i)), dir / ("err" + std::to_string(i))));
    for (size_t i = 0; i < pids.size(); ++i) {
      EXPECT_EQ(Wait(pids[i]), 0) << sets[i][0];
      EXPECT_EQ(ReadText(dir / ("err" + std::to_string(i))), "");
    }
    const auto j = nlohmann::json::parse(ReadText(file), nullptr, false);
    ASSERT_TRUE(j.is_object()) << ReadText(file);
    EXPECT_EQ(j["volume"], 0.3);
    EXPECT_EQ(j["gazeFillTime"], 1.5);
    EXPECT_EQ(j["invertY"], true);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace gf::reliability
