#include "play/TriggerObject.h"

#include "engine/Audio.h"
#include "engine/Scene.h"
#include "engine/SceneIO.h"
#include "play/GameManager.h"

namespace gf {

void TriggerObject::Awake() {
  if (GameObject* o = Scene::FindWithTag("GameManager")) gameManager = o->GetComponent<GameManager>();
}

void TriggerObject::OnEnable() { gameManager->AddCollectibleObject(); }

void TriggerObject::ObjectHit() {
  gameManager->ObjectCollected();
  // The sound plays on the GameManager's object so it outlives this one.
  AudioSource* source = gameManager->GetComponent<AudioSource>();
  source->clip = audioClip;
  source->Play();
  gameObject().SetActive(false);
}

}  // namespace gf
