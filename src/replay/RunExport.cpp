/*
 * Turns a level's stored recording into text or a frame count, decoding it first so that a run of
 * another level is turned away.
 */
#include "replay/RunExport.h"

#include <fmt/format.h>

#include "engine/prefs/Prefs.h"
#include "game/RunRecording.h"
#include "play/HighScoreManager.h"

namespace gf::replay {

bool RunCodeFromStored(int level, std::string_view bytes, bool stored, std::string& code, std::string& why) {
  if (!stored || bytes.empty()) {
    why = fmt::format("no run of level {} is stored yet; finish the level to make one", level);
    return false;
  }
  RunCode run;
  std::string reason;
  if (!RunCode::Decode(bytes, run, reason) || run.level != level) {
    // A reason still empty is taken as a level mismatch: a run of level 2 under level 3 gives "it
    // belongs to level 2".
    if (reason.empty()) reason = fmt::format("it belongs to level {}", run.level);
    why = fmt::format("the stored run of level {} cannot be passed on: {}", level, reason);
    return false;
  }
  // The text comes from the stored bytes themselves; the decoded run serves only as the check.
  code = RunCode::ToText(bytes);
  return true;
}

bool StoredRunCode(int level, std::string& code, std::string& why) {
  const std::string bytes = Prefs::GetBlob(HighScoreManager::RunKey(level));
  return RunCodeFromStored(level, bytes, !bytes.empty(), code, why);
}

size_t StoredRunFrames(int level, std::string_view bytes) {
  RunCode run;
  std::string why;
  return !bytes.empty() && RunCode::Decode(bytes, run, why) && run.level == level ? run.frameCount : 0;
}

}  // namespace gf::replay
