#include "play/PlayComponents.h"

#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneIO.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"
#include "gaze/QuitDialog.h"
#include "gaze/Reticle.h"
#include "gaze/ScreenFader.h"
#include "gaze/SelectionBar.h"
#include "play/CollectibleCues.h"
#include "play/GameTimer.h"
#include "play/GhostRun.h"
#include "play/HighScoreManager.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"
#include "play/LevelRun.h"
#include "play/TriggerObject.h"

// A field may point at a component of a layer below (the scene reader
// looks it up by its type): those types are complete here too.
namespace gf {

void RegisterPlayComponents() {
  static const bool done = [] {
    Registry::Register<GameTimer>("GameTimer");
    Registry::Register<LevelDetails>("LevelDetails");
    Registry::Register<LevelManager>("LevelManager");
    Registry::Register<TriggerObject>("TriggerObject");
    Registry::Register<CollectibleCues>("CollectibleCues");
    return true;
  }();
  (void)done;
}

}  // namespace gf
