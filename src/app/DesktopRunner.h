// DesktopRunner: the game in a window (SDL2 + OpenGL 3.3, OpenAL Soft), in
// real time, with a simulated headset.
//
// Head simulator: the mouse (captured) or either stick of a gamepad turns
// the head, scaled by the player's sensitivity and flipped by invert Y; the
// left button, Space or gamepad A is the touchpad; Esc, Backspace or gamepad
// B the back button; gamepad Start is the key "p" (pause); every key also
// reaches Input by name ("p"). F11 toggles fullscreen. --stereo draws the
// two eyes side by side, 64 mm apart; the comfort vignette narrows the view
// under hard acceleration. Outside stereo the camera takes the player's
// field of view. Gamepad mappings are added from gamecontrollerdb.txt in the
// settings folder when it exists.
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
#include "engine/Math.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Window.h"
#include "gaze/HeadsetDevice.h"

namespace gf {

// Degrees of yaw (x) and pitch (y, + looks down) the head turns this frame.
Vec2 LookTurn(const render::WindowInput& in, float realDelta, const PlayerSettings& settings);

// What the lessons name as the touchpad: whatever the player's hands are on.
HeadsetDevice::Button PressedWith(const render::WindowInput& in);

int RunDesktop(const RunOptions& options);

}  // namespace gf
