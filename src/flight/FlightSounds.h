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
  Rigidbody* body = nullptr;
  AudioSource* drive = nullptr;
  float volume = 0.25f;       // at full speed
  float fullSpeed = 30.f;     // metres a second
  float minimumPitch = 0.7f;  // at rest
  float maximumPitch = 1.6f;  // at full speed
  AudioSource* ambient = nullptr;
  float ambientVolume = 0.2f;

  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("body", body);
    v("drive", drive);
    v("ambient", ambient);
    v("ambientVolume", ambientVolume);
    v("volume", volume);
    v("fullSpeed", fullSpeed);
    v("minimumPitch", minimumPitch);
    v("maximumPitch", maximumPitch);
  }
};

class WellHum : public Component {
 public:
  Transform* listener = nullptr;
  AudioSource* hum = nullptr;
  float radius = 0.f;         // metres; 0 takes the object's largest scale
  float volume = 0.35f;       // at the centre
  float minimumPitch = 0.8f;  // at the edge
  float maximumPitch = 1.3f;  // at the centre

  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("listener", listener);
    v("hum", hum);
    v("radius", radius);
    v("volume", volume);
    v("minimumPitch", minimumPitch);
    v("maximumPitch", maximumPitch);
  }
};

}  // namespace gf
