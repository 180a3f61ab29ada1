/*
 * Picks the records file of a run: the path given in the options, else the default, or a separate
 * file beside it when the game flies itself.
 */
#include "app/Options.h"

#include <cstdlib>
#include <filesystem>

#include "engine/prefs/Prefs.h"

namespace gf {

std::string RecordsPathOf(const RunOptions& o) {
  if (!o.prefsPath.empty()) return o.prefsPath;
  const std::string player = Prefs::DefaultPath();
#ifndef __EMSCRIPTEN__  // the web builds keep one store for every run
  const char* chosen = std::getenv("GAZEFLIGHT_PREFS");
  const bool flownByTheGame = o.autopilot || o.racing || !o.screenshotFile.empty();
  // A variable set to nothing counts as unset.
  if (flownByTheGame && !(chosen && *chosen))
    return (std::filesystem::path(player).parent_path() / "autopilot-records.sqlite3").string();
#endif
  return player;
}

}  // namespace gf
