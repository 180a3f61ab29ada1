// DesktopRunner: the game in a window (SDL2 + OpenGL 3.3, OpenAL Soft), in
// real time, with a simulated headset.
//
// Head simulator: the mouse (captured) or a gamepad's right stick turns the
// head; the left button, Space or gamepad A is the touchpad; Esc, Backspace
// or gamepad B the back button; every key also reaches Input by name ("p").
// F11 toggles fullscreen. --stereo draws the two eyes side by side, 64 mm
// apart; --comfort narrows the view under hard acceleration.
//
// Start-up is the headless runner's (RunSession), so scripts, traces, the
// autopilot (attract mode), --start-level and the exit statuses behave the
// same; only the clock is real. Each frame is RunSession::Step: window input
// and the real time since the last frame, the script and the autopilot,
// Engine::Frame, then the render of the active scene from Camera::main()
// with the screen fade over it.
// --screenshot FILE --at S writes the first frame whose clock reads S
// seconds or more as a PNG and ends the run.
//
// No display: prints one line naming --headless and returns 1, touching
// nothing else. Never throws.
#pragma once

#include "app/Options.h"

namespace gf {

int RunDesktop(const RunOptions& options);

}  // namespace gf
