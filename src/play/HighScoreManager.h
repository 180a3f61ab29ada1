// HighScoreManager: the player's records, straight over the preferences
// store. Per level N: "highScoreLevel"N (best time, float, 0 = no record) and
// "progressLevel"N (medal tier, int: 1 bronze, 2 silver, 3 gold); and
// "currentScore" (the last finished run's time, whatever the level).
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
  // Records a finished run; true when `score` is the level's new best time.
  static bool NewHighScore(float score, const LevelDetails& levelDetails);
  // Deletes best time and tier of levels 0 .. levels-1; keeps "currentScore".
  static void ResetScores(int levels);

  static std::string HighScoreKey(int levelNumber) { return "highScoreLevel" + std::to_string(levelNumber); }
  static std::string ProgressKey(int levelNumber) { return "progressLevel" + std::to_string(levelNumber); }
  static constexpr const char* kCurrentScoreKey = "currentScore";
};

}  // namespace gf
