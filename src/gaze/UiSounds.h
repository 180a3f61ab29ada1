// UiSounds: the menus' sounds, for every gaze bar at once. Each frame it
// watches the bar under the gaze: a hover cue when the gaze comes onto a bar
// it can fill, a rising fill sound while the bar fills (played at the pitch
// that makes it end as the bar fills), cut short when the hold ends early,
// and a confirm cue when the bar fires.
//
// Lives on an always-active object of the scene, with one AudioSource for
// each cue (on objects of their own, so the cues can overlap); each source's
// clip comes from the scene, and a missing source is a silent cue. It only
// reads the bars and the gaze, and must never change them.
#pragma once

#include "engine/Component.h"

namespace gf {

class AudioSource;
class SelectionBar;

class UiSounds : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(AudioSource*, hover) = nullptr;
  GF_FIELD(AudioSource*, fill) = nullptr;
  GF_FIELD(AudioSource*, confirm) = nullptr;

  void OnEnable() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  static void Play(AudioSource* cue);
  void StopFill();

  const SelectionBar* bar_ = nullptr;  // under the gaze at the last look
  int fills_ = 0;                      // its fill count then
  bool filling_ = false;
};

}  // namespace gf
