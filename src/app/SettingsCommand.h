// SettingsCommand: `gazeflight settings [--json]` prints the player's
// settings as the file holds them; `gazeflight settings set KEY VALUE`
// changes one and saves the file.
//
// Printing is a report: it never creates, moves or changes a file. Setting
// refuses an unknown key or a value out of range with a message naming the
// key and its range (exit 2), and a file it cannot write (exit 4); a damaged
// file is moved aside first, as the game would.
#pragma once

#include <ostream>

#include "app/Options.h"

namespace gf {

int RunSettings(const SettingsOptions& options, std::ostream& out, std::ostream& err);

}  // namespace gf
