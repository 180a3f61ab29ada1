// PanelFader: fades a panel (the CanvasGroup on its object) in and out.
//
// FadeIn()/FadeOut() are routines for the caller to start (the caller owns
// them); they change the alpha by `speed` per second of scaled time, do not
// check for a fade already running, and FadeOut raises FadeOutComplete once
// the panel is fully transparent. SetInvisible() makes it transparent at
// once. The panel counts as visible only while it is active and fully faded
// in, so bars on it cannot be filled while it is still fading.
//
// Owned by the panel's object; writes only its CanvasGroup's alpha. It must
// never activate or deactivate the panel: whoever fades it does that.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"

namespace gf {

class CanvasGroup;

class PanelFader : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, speed) = 1.f;  // alpha per second of scaled time
  Event<PanelFader> FadeOutComplete;

  Routine FadeIn();
  Routine FadeOut();
  void SetInvisible();
  void SetVisible();  // fully opaque at once
  bool IsVisible() const;
  float alpha() const;

  void Awake() override;
  GF_FIELDS_END;

 private:
  // Looked up on first use: a panel may be made invisible before its object
  // was ever active (and so before any Awake).
  CanvasGroup* group() const;
  mutable CanvasGroup* group_ = nullptr;
};

}  // namespace gf
