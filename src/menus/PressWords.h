// The words a screen uses for what the player presses: the same press is a
// headset's touchpad, a controller's trigger, the mouse button, a pad's A
// button or a touch, and a line that names the wrong one sends a newcomer
// looking for a touchpad they do not have.
#pragma once

#include <string>

#include "gaze/HeadsetDevice.h"

namespace gf {

// The flight lesson's line: how to thrust and how to drift.
std::string FlyLesson(HeadsetDevice::Button button);
// The start panel's line on working a bar. With select by click a press
// chooses a bar at once, so the line says press rather than hold.
std::string BarHint(HeadsetDevice::Button button, bool selectByClick);

}  // namespace gf
