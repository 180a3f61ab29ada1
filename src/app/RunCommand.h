// RunCommand: `gazeflight run export LEVEL` prints the level's best run as a
// run code; `gazeflight run verify FILE|-` flies a code again headless and
// prints the time the re-flight measured, or why the code is refused.
//
// Exit status: 0 printed / verified, 1 nothing to export (or the records
// cannot be read), 2 a bad command line or a file that cannot be read,
// 5 the code is refused.
#pragma once

#include <istream>
#include <ostream>

#include "app/Options.h"

namespace gf {

int RunRunCode(const RunCodeOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace gf
