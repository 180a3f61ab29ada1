#include "menus/FadeOutDeactivate.h"

#include "engine/GameObject.h"
#include "engine/SceneIO.h"
#include "gaze/PanelFader.h"

namespace gf {

void FadeOutDeactivate::Awake() { fadingScript = GetComponent<PanelFader>(); }

void FadeOutDeactivate::OnEnable() {
  Connect(fadingScript->FadeOutComplete, &FadeOutDeactivate::HandleFadeOutComplete);
}


void FadeOutDeactivate::HandleFadeOutComplete() { gameObject().SetActive(false); }

}  // namespace gf
