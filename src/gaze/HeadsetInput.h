// HeadsetInput: the touchpad and back button as events, polled once per
// frame by the gaze kit (Gaze::Poll) before any component updates.
//
//   OnDown         the touchpad went down
//   OnUp           it went up
//   OnDoubleClick  a release less than kDoubleClickTime after the previous
//                  release, measured in real time so it works while paused
//                  (game time stands still then, and every lone tap would
//                  otherwise count as a double click)
//   OnCancel       the back button
//   OnFocusLost    the player's attention went elsewhere (HeadsetDevice::LoseFocus)
// One scene object carries it; components reference it from the scene. It
// reads the headset only through HeadsetDevice and must never be polled by
// anyone but the gaze kit (a second poll in a frame would lose edges).
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"

namespace gf {

class HeadsetInput : public Component {
 public:
  static constexpr float kDoubleClickTime = 0.3f;

  Event<HeadsetInput> OnDown, OnUp, OnDoubleClick, OnCancel, OnFocusLost;
  bool IsTouchpadHeld() const { return held_; }

  // The gaze kit's per-frame poll; raises the events.
  void Poll();
  bool doubleClickedThisFrame() const { return doubleClicked_; }
  // Whether the touchpad went down / up during this frame's poll (both for
  // a tap shorter than a frame, which IsTouchpadHeld never shows).
  bool pressedThisFrame() const { return pressed_; }
  bool releasedThisFrame() const { return released_; }
  static HeadsetInput* instance();  // the active one, if any

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool held_ = false;
  bool doubleClicked_ = false;
  bool pressed_ = false, released_ = false;
  double lastUpTime_ = -1.0;
};

}  // namespace gf
