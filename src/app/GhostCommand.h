// GhostCommand: `gazeflight ghost export LEVEL` prints the level's best run
// as one line of text for a friend; `gazeflight ghost import FILE|-` stores
// a friend's line as the level's rival, who flies beside you from the next
// run of that level.
//
// The imported text is untrusted: it is read up to the code's size cap and
// decoded whole before anything is stored, so a damaged, oversized or
// foreign code changes nothing. Exit status: 0 done, 1 nothing to export or
// the store cannot be written, 2 a bad command line or a code refused.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "app/Options.h"

namespace gf {

int RunGhost(const GhostOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

// A friend's code (the text after `#ghost=` in a link, or a line of a file)
// stored as its level's rival in the records store that is open now, in
// this frame's batch. False, with nothing stored, when the code is refused;
// `message` says what was stored or why not, for the player.
bool StoreRivalGhost(std::string_view code, std::string& message);

// The level's best run as a code for a friend, from the records store that
// is open now. False with `why` (for the player) when it has none to give.
bool BestRunCode(int level, std::string& code, std::string& why);

}  // namespace gf
