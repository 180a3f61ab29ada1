/*
 * Builds the hint sentences by putting the name of the pressed thing into a fixed pattern. A
 * screen touch has no such name, so both public functions give it a sentence of its own before
 * PressedThing is used.
 */
#include "menus/PressWords.h"

namespace gf {
namespace {

using Button = HeadsetDevice::Button;

// Empty for a touch, which is not a thing held but a way of holding.
std::string PressedThing(Button button) {
  switch (button) {
    case Button::Trigger: return "the trigger";
    case Button::MouseButton: return "the mouse button";
    case Button::PadA: return "the A button";
    case Button::Screen: return "";
    // Shares the return after the switch, which also covers a value outside the enum.
    case Button::Touchpad: break;
  }
  return "the touchpad";
}

}  // namespace

std::string FlyLesson(Button button) {
  // Without this branch the empty name would leave a gap: "Hold  to fly where you look".
  if (button == Button::Screen) return "Touch and hold to fly where you look; let go to drift";
  return "Hold " + PressedThing(button) + " to fly where you look; let go to drift";
}

std::string BarHint(Button button, bool selectByClick) {
  if (selectByClick) {
    if (button == Button::Screen) return "Look at a bar and touch the screen to choose it";
    if (button == Button::MouseButton) return "Look at a bar and click to choose it";
    return "Look at a bar and press " + PressedThing(button) + " to choose it";
  }
  if (button == Button::Screen) return "Look at a bar, then touch and hold until it fills";
  return "Look at a bar and hold " + PressedThing(button) + " until it fills";
}

}  // namespace gf
