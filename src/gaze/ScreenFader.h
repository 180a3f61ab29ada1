// ScreenFader: fades the whole view to black and back over `duration`
// seconds of scaled time, optionally fading the audio with it. A request
// returns at once; a request made while a fade runs is ignored.
// The renderer draws `alpha()` as a full-screen veil.
//
// Owned by the view's rig; game code asks it to fade, only the renderer
// reads it. With fadeAudio it drives the master volume, which it must not
// touch otherwise.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class ScreenFader : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, duration) = 2.f;
  GF_FIELD(Color, fadeColor){0.f, 0.f, 0.f, 1.f};
  GF_FIELD(float, startAlpha) = 0.f;  // 0 clear, 1 black, when the scene starts

  void FadeIn(bool fadeAudio = false);   // to clear
  void FadeOut(bool fadeAudio = false);  // to black
  bool isFading() const { return fading_; }
  float alpha() const { return alpha_; }
  static ScreenFader* active();  // for the renderer

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  void Begin(float target, bool fadeAudio);
  void Apply();
  float alpha_ = 0.f, from_ = 0.f, to_ = 0.f, elapsed_ = 0.f;
  // Game time the fade began: elapsed is taken from the engine's clock, so
  // a fade of `duration` ends in the frame a WaitForSeconds{duration} started
  // with it wakes, never one frame later.
  double startTime_ = 0.0;
  bool fading_ = false, fadeAudio_ = false;
};

}  // namespace gf
