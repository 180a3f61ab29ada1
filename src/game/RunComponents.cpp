#include "game/RunComponents.h"

#include "engine/audio/Audio.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneIO.h"
#include "flight/CameraController.h"
#include "game/GameManager.h"
#include "game/TimeTrial.h"
#include "gaze/HeadsetInput.h"
#include "gaze/ScreenFader.h"
#include "menus/GameMenuManager.h"
#include "play/GameTimer.h"
#include "play/LevelManager.h"

// A field may point at a component of a layer below (the scene reader
// looks it up by its type): those types are complete here too.
namespace gf {

void RegisterRunComponents() {
  static const bool done = [] {
    Registry::Register<GameManager>("GameManager");
    Registry::Register<TimeTrial>("TimeTrial");
    return true;
  }();
  (void)done;
}

}  // namespace gf
