#include "gaze/HeadsetInput.h"

#include <algorithm>
#include <vector>

#include "engine/Time.h"
#include "gaze/GazeKit.h"
#include "gaze/HeadsetDevice.h"

namespace gf {

HeadsetInput* HeadsetInput::instance() { return GazeKit::First(GazeKit::current().inputs); }

void HeadsetInput::OnEnable() { GazeKit::current().inputs.push_back(this); }

void HeadsetInput::OnDisable() {
  GazeKit::Leave(GazeKit::current().inputs, this);
  doubleClicked_ = pressed_ = released_ = false;
}

void HeadsetInput::Poll() {
  doubleClicked_ = pressed_ = released_ = false;
  const bool held = HeadsetDevice::touchpadHeld();
  // Every change since the last frame, in turn: a tap shorter than a frame
  // is a press and a release here, not nothing. The count disagrees with
  // the state only for an input that came in late (a new scene's first
  // frame, the touchpad changed while another input had it): the state wins.
  int changes = HeadsetDevice::TakeTouchpadChanges();
  if ((changes % 2 == 1) != (held != held_)) changes = changes > 0 ? changes - 1 : 1;
  // Real time: with game time a paused game would see every lone tap as a
  // double click, since no game time passes between two releases. The
  // changes of one frame all happen at its time.
  const double now = Time::unscaledTimePrecise();
  for (; changes > 0; --changes) {
    held_ = !held_;
    if (held_) {
      pressed_ = true;
      OnDown.Raise();
      continue;
    }
    released_ = true;
    OnUp.Raise();
    if (lastUpTime_ >= 0.0 && now - lastUpTime_ < kDoubleClickTime) {
      doubleClicked_ = true;
      OnDoubleClick.Raise();
    }
    lastUpTime_ = now;
  }
  for (int n = HeadsetDevice::TakeBackPresses(); n > 0; --n) OnCancel.Raise();
  if (HeadsetDevice::TakeFocusLosses() > 0) OnFocusLost.Raise();
}

}  // namespace gf
