// HighScoreManager: the player's records, straight over the preferences
// store. Per level N: "highScoreLevel"N (best time, float, 0 = no record) and
// "progressLevel"N (medal tier, int: 1 bronze, 2 silver, 3 gold); and
// "currentScore" (the last finished run's time, whatever the level).
// Beside them, the time trial's per level N: "attemptsLevel"N and
// "finishesLevel"N (ints: runs begun, runs finished), "ghostLevel"N (the
// best run's ghost, a blob written in the same frame as its best time;
// empty when that run was too long to keep), "runLevel"N (the same run's
// recording, every input it read, kept the same way) and
// "rivalGhostLevel"N (a friend's ghost, imported).
//
// A static class with no state of its own: every call reads or writes Prefs,
// so the records survive scene reloads. Main thread only. It never deletes
// "currentScore", and never lowers a stored medal tier.
#pragma once

#include <string>

namespace gf {

class LevelDetails;

class HighScoreManager {
 public:
  HighScoreManager() = delete;

  static float GetHighScore(int levelNumber);
  static float GetCurrentScore();
  static int GetLevelProgress(int levelNumber);
  // Progress first, then the level: the order callers have always used.
  static void SetLevelProgress(int progress, int levelNumber);
  // The medal tier a run of `score` seconds earns: 3 gold, 2 silver,
  // 1 bronze, 0 none. A time equal to a medal time earns that medal.
  static int MedalFor(float score, const LevelDetails& levelDetails);
  // Records a finished run; true when `score` is the level's new best time.
  static bool NewHighScore(float score, const LevelDetails& levelDetails);
  // Deletes best time and tier of levels 0 .. levels-1, and their counts and
  // ghosts; keeps "currentScore".
  static void ResetScores(int levels);

  // Tells the store that best times and medals are records that only
  // improve (a second game on the same file cannot overwrite a better one)
  // and which stored values are impossible: a best time that is not a
  // positive number, a medal outside 1 to 3; that a ghost is saved only with
  // the best time it flew, and that the counts only grow. Once, before the
  // store opens.
  static void DeclareRecords();

  static std::string HighScoreKey(int levelNumber) { return kHighScorePrefix + std::to_string(levelNumber); }
  static std::string ProgressKey(int levelNumber) { return kProgressPrefix + std::to_string(levelNumber); }
  static constexpr const char* kCurrentScoreKey = "currentScore";
  static constexpr const char* kHighScorePrefix = "highScoreLevel";
  static constexpr const char* kProgressPrefix = "progressLevel";

  static int GetAttempts(int levelNumber);
  static int GetFinishes(int levelNumber);
  static void CountAttempt(int levelNumber);
  static void CountFinish(int levelNumber);

  static std::string AttemptsKey(int levelNumber) { return kAttemptsPrefix + std::to_string(levelNumber); }
  static std::string FinishesKey(int levelNumber) { return kFinishesPrefix + std::to_string(levelNumber); }
  static std::string GhostKey(int levelNumber) { return kGhostPrefix + std::to_string(levelNumber); }
  static std::string RivalGhostKey(int levelNumber) { return kRivalGhostPrefix + std::to_string(levelNumber); }
  static constexpr const char* kAttemptsPrefix = "attemptsLevel";
  static constexpr const char* kFinishesPrefix = "finishesLevel";
  static constexpr const char* kGhostPrefix = "ghostLevel";
  static constexpr const char* kRivalGhostPrefix = "rivalGhostLevel";
  // The best run's recording (a run code's bytes), saved with its best time.
  static std::string RunKey(int levelNumber) { return kRunPrefix + std::to_string(levelNumber); }
  static constexpr const char* kRunPrefix = "runLevel";
};

}  // namespace gf
