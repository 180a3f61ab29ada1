#include "menus/MenuComponents.h"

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
#include "menus/BoardScreens.h"
#include "menus/FadeOutDeactivate.h"
#include "menus/FitToView.h"
#include "menus/GameMenuManager.h"
#include "menus/LevelInfo.h"
#include "menus/LevelProgressBars.h"
#include "menus/LevelSelectManager.h"
#include "menus/MainMenuManager.h"
#include "menus/MessagePanel.h"
#include "menus/NameKeyboard.h"
#include "menus/SettingStepper.h"
#include "menus/SettingsMenu.h"
#include "menus/ShareBest.h"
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

void RegisterMenuComponents() {
  static const bool done = [] {
    Registry::Register<BoardScreens>("BoardScreens");
    Registry::Register<FadeOutDeactivate>("FadeOutDeactivate");
    Registry::Register<FitToView>("FitToView");
    Registry::Register<GameMenuManager>("GameMenuManager");
    Registry::Register<LevelInfo>("LevelInfo");
    Registry::Register<LevelProgressBars>("LevelProgressBars");
    Registry::Register<LevelSelectManager>("LevelSelectManager");
    Registry::Register<MainMenuManager>("MainMenuManager");
    Registry::Register<MessagePanel>("MessagePanel");
    Registry::Register<NameKeyboard>("NameKeyboard");
    Registry::Register<SettingsMenu>("SettingsMenu");
    Registry::Register<ShareBest>("ShareBest");
    Registry::Register<SpaceShipButton>("SpaceShipButton");
    Registry::Register<SettingStepper>("SettingStepper");
    return true;
  }();
  (void)done;
}

}  // namespace gf
