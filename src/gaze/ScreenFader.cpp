/*
 * A request stores the current alpha, the target and the precise clock, and Update then works
 * alpha out from the time since that start instead of adding up frame steps. Both finish in Apply,
 * which turns alpha into a master volume when the request asked for audio. Enabled faders sit in
 * GazeKit's current list, where active() looks.
 */
#include "gaze/ScreenFader.h"

#include <algorithm>
#include <vector>

#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "gaze/GazeKit.h"

namespace gf {

ScreenFader* ScreenFader::active() { return GazeKit::First(GazeKit::current().faders); }

void ScreenFader::Awake() { alpha_ = math::Clamp01(startAlpha); }

void ScreenFader::OnEnable() { GazeKit::current().faders.push_back(this); }

void ScreenFader::OnDisable() { GazeKit::Leave(GazeKit::current().faders, this); }

void ScreenFader::FadeIn(bool fadeAudio) { Begin(0.f, fadeAudio); }
void ScreenFader::FadeOut(bool fadeAudio) { Begin(1.f, fadeAudio); }

void ScreenFader::Begin(float target, bool fadeAudio) {
  if (fading_) return;
  from_ = alpha_;
  to_ = target;
  elapsed_ = 0.f;
  startTime_ = Time::timePrecise();
  fadeAudio_ = fadeAudio;
  fading_ = duration > 0.f;
  // With no positive duration the change is immediate and Update has nothing to run.
  if (!fading_) alpha_ = to_;
  Apply();
}

void ScreenFader::Update() {
  if (!fading_) return;
  const double elapsed = Time::timePrecise() - startTime_;
  elapsed_ = static_cast<float>(elapsed);
  // The slack absorbs the rounding between this difference and the
  // routine clock's sum, in favour of ending on time.
  if (elapsed >= duration - 1e-6) {
    alpha_ = to_;
    fading_ = false;
  } else {
    // Fading from 1 to 0 over 2 s, alpha is 0.75 after 0.5 s.
    alpha_ = math::Lerp(from_, to_, static_cast<float>(elapsed / duration));
  }
  Apply();
}

void ScreenFader::Apply() {
  if (fadeAudio_) Audio::SetMasterVolume(1.f - alpha_);
}

}  // namespace gf
