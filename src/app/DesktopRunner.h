// DesktopRunner: the game in a window (SDL2 + OpenGL), with the mouse as the
// head and the left button as the touchpad. Returns the exit status.
#pragma once

#include "app/Options.h"

namespace gf {

int RunDesktop(const RunOptions& options);

}  // namespace gf
