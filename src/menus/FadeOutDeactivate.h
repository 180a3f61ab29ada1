// FadeOutDeactivate: switches its panel off in the moment the panel's
// PanelFader finishes fading out, so a faded screen stops taking gaze.
//
// Owned by the scene, on a panel beside its PanelFader. It only ever
// deactivates its own object.
#pragma once

#include <string>

#include "engine/Component.h"

namespace gf {

class PanelFader;

class FadeOutDeactivate : public Component {
 public:
  void Awake() override;
  void OnEnable() override;

  // The scene must put a PanelFader beside it.
  bool Validate(std::string& error);

 private:
  void HandleFadeOutComplete();
  PanelFader* fadingScript = nullptr;
};

}  // namespace gf
