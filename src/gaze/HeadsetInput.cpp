#include "gaze/HeadsetInput.h"

#include <algorithm>
#include <vector>

#include "engine/Time.h"
#include "engine/scene/SceneIO.h"
#include "gaze/GazeKit.h"
#include "gaze/HeadsetDevice.h"

namespace gf {

HeadsetInput* HeadsetInput::instance() { return GazeKit::First(GazeKit::current().inputs); }

void HeadsetInput::OnEnable() { GazeKit::current().inputs.push_back(this); }

void HeadsetInput::OnDisable() {
  GazeKit::Leave(GazeKit::current().inputs, this);
  doubleClicked_ = false;
}

void HeadsetInput::Poll() {
  doubleClicked_ = false;
  const bool held = HeadsetDevice::touchpadHeld();
  if (held != held_) {
    held_ = held;
    if (held) {
      OnDown.Raise();
    } else {
      OnUp.Raise();
      // Real time: with game time a paused game would see every lone tap as
      // a double click, since no game time passes between two releases.
      const double now = Time::unscaledTimePrecise();
      if (lastUpTime_ >= 0.0 && now - lastUpTime_ < kDoubleClickTime) {
        doubleClicked_ = true;
        OnDoubleClick.Raise();
      }
      lastUpTime_ = now;
    }
  }
  for (int n = HeadsetDevice::TakeBackPresses(); n > 0; --n) OnCancel.Raise();
  if (HeadsetDevice::TakeFocusLosses() > 0) OnFocusLost.Raise();
}

}  // namespace gf
