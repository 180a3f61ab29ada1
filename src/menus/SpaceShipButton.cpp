/*
 * Turns gaze events on a target into feedback and a pause request: looking at it plays a sound and
 * enlarges this object, looking away plays the sound again and restores the scale saved in Start,
 * and a double click calls PauseGame.
 */
#include "menus/SpaceShipButton.h"

#include "engine/GameObject.h"
#include "engine/audio/Audio.h"
#include "gaze/GazeTarget.h"
#include "play/LevelRun.h"

namespace gf {

void SpaceShipButton::OnEnable() {
  Connect(spaceship->OnOver, &SpaceShipButton::HandleOnOver);
  Connect(spaceship->OnOut, &SpaceShipButton::HandleOnOut);
  Connect(spaceship->OnDoubleClick, &SpaceShipButton::HandleDoubleClick);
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
