// RecordsCommand: `gazeflight records`, the player's best times and medals
// read from the records store, as a table or as JSON.
//
// Reads only: it opens the store, prints, closes. Levels are those with a
// best time ("highScoreLevel"+N), a medal ("progressLevel"+N) or a count of
// attempts or finishes in the store, in level order. Medals: 0 none,
// 1 bronze, 2 silver, 3 gold. The JSON adds per level `attempts`,
// `finishes` and `ghost`, the stored ghost's step count (0 for none).
#pragma once

#include <ostream>

#include "app/Options.h"

namespace gf {

int RunRecords(const RecordsOptions& options, std::ostream& out, std::ostream& err);

}  // namespace gf
