#include "play/HighScoreManager.h"

#include <algorithm>
#include <cmath>

#include "engine/prefs/Prefs.h"
#include "play/LevelDetails.h"

namespace gf {

float HighScoreManager::GetHighScore(int levelNumber) { return Prefs::GetFloat(HighScoreKey(levelNumber)); }

float HighScoreManager::GetCurrentScore() { return Prefs::GetFloat(kCurrentScoreKey); }

int HighScoreManager::GetLevelProgress(int levelNumber) { return Prefs::GetInt(ProgressKey(levelNumber)); }

void HighScoreManager::SetLevelProgress(int progress, int levelNumber) {
  Prefs::SetInt(ProgressKey(levelNumber), progress);
}

int HighScoreManager::MedalFor(float score, const LevelDetails& levelDetails) {
  if (score <= levelDetails.goldTimeScore) return 3;
  if (score <= levelDetails.silverTimeScore) return 2;
  if (score <= levelDetails.bronzeTimeScore) return 1;
  return 0;
}

bool HighScoreManager::NewHighScore(float score, const LevelDetails& levelDetails) {
  const int n = levelDetails.levelNumber;
  Prefs::SetFloat(kCurrentScoreKey, score);
  const float best = GetHighScore(n);

  const int tier = MedalFor(score, levelDetails);
  // A medal once earned stays earned: a slower replay must not take gold
  // away while the stored best time still beats the gold time.
  if (tier > 0) Prefs::SetInt(ProgressKey(n), std::max(tier, GetLevelProgress(n)));

  if (score < best || best == 0.f) {
    Prefs::SetFloat(HighScoreKey(n), score);
    return true;
  }
  return false;
}

void HighScoreManager::DeclareRecords() {
  Prefs::KeepBest(kHighScorePrefix, Prefs::Keep::Lower, [](double t) { return std::isfinite(t) && t > 0; });
  Prefs::KeepBest(kProgressPrefix, Prefs::Keep::Higher, [](double m) { return m == 1 || m == 2 || m == 3; });
  // A ghost is saved only with the best time it flew, and counts only grow.
  Prefs::KeepWith(kGhostPrefix, kHighScorePrefix);
  // A run queued for a board belongs to the best time it made, likewise.
  Prefs::KeepWith("boardQueueLevel", kHighScorePrefix);
  Prefs::KeepWith(kRunPrefix, kHighScorePrefix);
  const auto count = [](double n) { return n >= 0 && n <= 2147483647.0 && n == std::floor(n); };
  Prefs::KeepBest(kAttemptsPrefix, Prefs::Keep::Higher, count);
  Prefs::KeepBest(kFinishesPrefix, Prefs::Keep::Higher, count);
}

void HighScoreManager::ResetScores(int levels) {
  for (int n = 0; n < levels; ++n) {
    Prefs::DeleteKey(HighScoreKey(n));
    Prefs::DeleteKey(ProgressKey(n));
    Prefs::DeleteKey(AttemptsKey(n));
    Prefs::DeleteKey(FinishesKey(n));
    Prefs::DeleteKey(GhostKey(n));
    Prefs::DeleteKey(RunKey(n));
    Prefs::DeleteKey(RivalGhostKey(n));
  }
}

int HighScoreManager::GetAttempts(int levelNumber) { return Prefs::GetInt(AttemptsKey(levelNumber)); }

int HighScoreManager::GetFinishes(int levelNumber) { return Prefs::GetInt(FinishesKey(levelNumber)); }

// Added to the file's count at commit: another game on the same records
// counts its own runs too.
void HighScoreManager::CountAttempt(int levelNumber) { Prefs::CountUp(AttemptsKey(levelNumber)); }

void HighScoreManager::CountFinish(int levelNumber) { Prefs::CountUp(FinishesKey(levelNumber)); }

}  // namespace gf
