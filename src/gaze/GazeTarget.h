// GazeTarget: something the player can look at. The gaze ray (Gaze.h) hits
// the collider on the same object and raises OnOver when it starts hitting,
// OnOut when it leaves, and OnDoubleClick for a double click made while the
// target is under the gaze.
//
// Lives on the object whose collider the gaze hits; owned by its object. It
// only relays: it must never decide what a look or a click means.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"

namespace gf {

class Gaze;

class GazeTarget : public Component {
 public:
  Event<Gaze> OnOver, OnOut, OnDoubleClick;  // raised by the gaze kit
  bool isOver() const { return over_; }

  void OnDisable() override;  // a target switched off while gazed gets OnOut

 private:
  friend class Gaze;
  bool over_ = false;
};

}  // namespace gf
