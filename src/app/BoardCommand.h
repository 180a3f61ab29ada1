// `gazeflight board LEVEL [--server URL] [--json]`: a level's board, its
// first 20 entries as a table (or JSON), the player's own entry marked and
// shown below the table when it is further down. Exit 3 when the board
// cannot be reached or answers with an error, 2 with no board to ask.
#pragma once

#include <ostream>

#include "app/Options.h"

namespace gf {

int RunBoard(const BoardOptions& options, std::ostream& out, std::ostream& err);

}  // namespace gf
