#include "flight/FlightComponents.h"

#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneIO.h"
#include "flight/CameraController.h"
#include "flight/CameraShake.h"
#include "flight/FlightSounds.h"
#include "flight/FollowTarget.h"
#include "flight/GravitationalPull.h"
#include "flight/PerlinShake.h"
#include "flight/PlayableArea.h"
#include "flight/RandomRotator.h"
#include "flight/Rotator.h"
#include "flight/SpaceDust.h"
#include "flight/VelocityMarker.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"
#include "gaze/QuitDialog.h"
#include "gaze/Reticle.h"
#include "gaze/ScreenFader.h"
#include "gaze/SelectionBar.h"
#include "menus/FadeOutDeactivate.h"
#include "menus/GameMenuManager.h"
#include "menus/LevelInfo.h"
#include "menus/LevelProgressBars.h"
#include "menus/LevelSelectManager.h"
#include "menus/MainMenuManager.h"
#include "menus/SettingStepper.h"
#include "menus/SettingsMenu.h"
#include "menus/SpaceShipButton.h"
#include "play/CollectibleCues.h"
#include "play/GameManager.h"
#include "play/GameTimer.h"
#include "play/GhostRun.h"
#include "play/HighScoreManager.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"
#include "play/TimeTrial.h"
#include "play/TriggerObject.h"

// The fields of a type may point at components of other modules: those
// types are complete here too.
namespace gf {

void RegisterFlightComponents() {
  static const bool done = [] {
    Registry::Register<CameraController>("CameraController");
    Registry::Register<CameraShake>("CameraShake");
    Registry::Register<FollowTarget>("FollowTarget");
    Registry::Register<GravitationalPull>("GravitationalPull");
    Registry::Register<PerlinShake>("PerlinShake");
    Registry::Register<PlayableArea>("PlayableArea");
    Registry::Register<RandomRotator>("RandomRotator");
    Registry::Register<Rotator>("Rotator");
    Registry::Register<VelocityMarker>("VelocityMarker");
    Registry::Register<SpaceDust>("SpaceDust");
    Registry::Register<FlightSounds>("FlightSounds");
    Registry::Register<WellHum>("WellHum");
    return true;
  }();
  (void)done;
}

}  // namespace gf
