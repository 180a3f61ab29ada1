#include "play/TriggerObject.h"

#include "gaze/HeadsetDevice.h"

#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "play/LevelRun.h"

namespace gf {

void TriggerObject::Awake() {
  if (GameObject* o = Scene::FindWithTag("GameManager")) gameManager = o->GetComponent<LevelRun>();
}

// A scene with no GameManager to count it (a test bench, a hand-made
// scene) gets a collectible that only disappears when hit.
void TriggerObject::OnEnable() {
  if (gameManager) gameManager->AddCollectibleObject();
}

void TriggerObject::ObjectHit() {
  HeadsetDevice::AskPulse(0.8f, 0.08f);
  if (gameManager) {
    gameManager->ObjectCollected();
    // The sound plays on the GameManager's object so it outlives this one.
    if (AudioSource* source = gameManager->GetComponent<AudioSource>()) {
      source->clip = audioClip;
      source->Play();
    }
  }
  gameObject().SetActive(false);
}

}  // namespace gf
