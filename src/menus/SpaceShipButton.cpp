#include "menus/SpaceShipButton.h"

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/SceneIO.h"
#include "gaze/GazeTarget.h"
#include "play/GameManager.h"

namespace gf {

void SpaceShipButton::OnEnable() {
  spaceship->OnOver.Subscribe(this, &SpaceShipButton::HandleOnOver);
  spaceship->OnOut.Subscribe(this, &SpaceShipButton::HandleOnOut);
  spaceship->OnDoubleClick.Subscribe(this, &SpaceShipButton::HandleDoubleClick);
}

void SpaceShipButton::OnDisable() {
  spaceship->OnOver.Unsubscribe(this, &SpaceShipButton::HandleOnOver);
  spaceship->OnOut.Unsubscribe(this, &SpaceShipButton::HandleOnOut);
  spaceship->OnDoubleClick.Unsubscribe(this, &SpaceShipButton::HandleDoubleClick);
}

void SpaceShipButton::Start() { standardScale = gameObject().transform().localScale(); }

void SpaceShipButton::HandleOnOver() {
  audioSource->Play();
  gameObject().transform().SetLocalScale(gameObject().transform().localScale() * 1.1f);
}

void SpaceShipButton::HandleOnOut() {
  audioSource->Play();
  gameObject().transform().SetLocalScale(standardScale);
}

void SpaceShipButton::HandleDoubleClick() { gameManager->PauseGame(); }

}  // namespace gf
