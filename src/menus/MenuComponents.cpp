/*
 * Makes the menus' component types known to the engine's Registry, each under a string equal to
 * its class name. The whole list runs inside the initialiser of one static local, so it is filled
 * on the first call and left alone afterwards.
 */
#include "menus/MenuComponents.h"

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
#include "play/LevelDetails.h"
#include "play/LevelRun.h"

// A field may point at a component of a layer below (the scene reader
// looks it up by its type): those types are complete here too.
namespace gf {

void RegisterMenuComponents() {
  // A function-local static is initialised exactly once, even if several threads arrive together,
  // so calling this again registers nothing twice. The lambda returns a value only because the
  // static needs one.
  static const bool done = [] {
    // The string is written out by hand and does not follow a rename of the class. A new menu
    // component needs its own line in this list, with its header included above.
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
