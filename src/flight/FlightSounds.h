// FlightSounds: what the ship sounds like beyond the engine note that
// CameraController ramps with thrust.
//   FlightSounds  on the ship: a drive note that rises in pitch and swells
//                 with the ship's speed, and the quiet ambient bed the
//                 menus play, both heard while a level is played
//                 (gameState 1) and silent otherwise.
//   WellHum       on a gravity well: a low hum that rises in pitch and
//                 grows louder the deeper the listener is inside the well,
//                 silent outside it and outside play.
// Both start their looping source once, on their first frame, and from then
// on only write its volume and pitch, so a trace shows one `audio` play per
// source.
//
// Owned by the scene; each uses the AudioSource it is given (its clip,
// looped) and touches nothing else.
#pragma once

#include "engine/Component.h"

namespace gf {

class AudioSource;
class Rigidbody;
class Transform;

class FlightSounds : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(Rigidbody*, body) = nullptr;
  GF_FIELD(AudioSource*, drive) = nullptr;
  GF_FIELD(AudioSource*, ambient) = nullptr;
  GF_FIELD(float, ambientVolume) = 0.2f;
  GF_FIELD(float, volume) = 0.25f;       // at full speed
  GF_FIELD(float, fullSpeed) = 30.f;     // metres a second
  GF_FIELD(float, minimumPitch) = 0.7f;  // at rest
  GF_FIELD(float, maximumPitch) = 1.6f;  // at full speed
  GF_FIELDS_END;

  void Update() override;
};

class WellHum : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(Transform*, listener) = nullptr;
  GF_FIELD(AudioSource*, hum) = nullptr;
  GF_FIELD(float, radius) = 0.f;         // metres; 0 takes the object's largest scale
  GF_FIELD(float, volume) = 0.35f;       // at the centre
  GF_FIELD(float, minimumPitch) = 0.8f;  // at the edge
  GF_FIELD(float, maximumPitch) = 1.3f;  // at the centre

  void Update() override;
  GF_FIELDS_END;
};

}  // namespace gf
