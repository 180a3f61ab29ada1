#include "app/DesktopRunner.h"

#include <cstdio>

namespace gf {

// Until the window and renderer land, only headless runs exist.
int RunDesktop(const RunOptions&) {
  std::fprintf(stderr, "gazeflight: no display; run with --headless\n");
  return 1;
}

}  // namespace gf
