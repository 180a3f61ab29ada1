// RunExport: a level's stored best run as a run code ("gfrun1:..."), the
// line `gazeflight run export` prints and the board is sent.
#pragma once

#include <string>
#include <string_view>

namespace gf::replay {

// The code of `bytes` as stored under the level's run key. False, with
// `why` set for the player, when nothing is stored, the best time has no
// recording (a run past the caps) or the bytes do not decode as a run of
// `level`.
bool RunCodeFromStored(int level, std::string_view bytes, bool stored, std::string& code, std::string& why);

// The same, from the records store that is open now (Prefs).
bool StoredRunCode(int level, std::string& code, std::string& why);

// Frames in the stored recording of `level`, 0 for none (records --json).
size_t StoredRunFrames(int level, std::string_view bytes);

}  // namespace gf::replay
