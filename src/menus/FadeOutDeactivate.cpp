/*
 * Each enable connects to the FadeOutComplete event of the PanelFader that Awake found, and the
 * handler deactivates the whole object.
 */
#include "menus/FadeOutDeactivate.h"

#include "engine/GameObject.h"
#include "gaze/PanelFader.h"

namespace gf {

void FadeOutDeactivate::Awake() { fadingScript = GetComponent<PanelFader>(); }

void FadeOutDeactivate::OnEnable() {
  // Needs fadingScript set, which is why Validate insists on the component.
  Connect(fadingScript->FadeOutComplete, &FadeOutDeactivate::HandleFadeOutComplete);
}

bool FadeOutDeactivate::Validate(std::string& error) {
  if (GetComponent<PanelFader>()) return true;
  error = "FadeOutDeactivate needs a PanelFader on the same object";
  return false;
}

void FadeOutDeactivate::HandleFadeOutComplete() { gameObject().SetActive(false); }

}  // namespace gf
