// A one-level scene built in code with every reference the level run needs:
// the player rig, the GameManager object, the three screens with their bars,
// and level 1 with `collectibles` pick-ups straight ahead along +Z. Tests
// drive it with the real frame loop and poke bars and triggers directly.
#pragma once

#include "EventAccess.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "flight/CameraController.h"
#include "flight/CameraShake.h"
#include "game/GameManager.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"
#include "gaze/ScreenFader.h"
#include "gaze/SelectionBar.h"
#include "menus/FadeOutDeactivate.h"
#include "menus/GameMenuManager.h"
#include "menus/SpaceShipButton.h"
#include "play/GameTimer.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"
#include "play/PlayTestKit.h"
#include "play/TriggerObject.h"

namespace gf::testkit {

// Builds a playable level without a scene file and keeps raw pointers to the parts that tests
// inspect or poke. The constructor works in two passes: it first creates the objects and
// components, then wires the references between them, since some point both ways. Only then does
// it hand the scene over to run. The pointers do not own anything, so they must not be used once
// the rig is gone. Tests step the frames themselves and set off bars and pick-ups through the
// helpers at the end.
struct LevelRig {
  GameObject *player, *head, *ship, *gmObject, *velocityMarker, *arrows, *finishView;
  GameObject *startCanvas, *finishCanvas, *pauseCanvas, *levelRoot;
  Rigidbody* body;
  CameraController* controller;
  CameraShake* shake;
  AudioSource* engineSound;
  HeadsetInput* input;
  GameManager* gm;
  LevelManager* levels;
  GameTimer* timer;
  GameMenuManager* menus;
  SpaceShipButton* shipButton;
  GazeTarget* shipTarget;
  ScreenFader* fader;
  SelectionBar *startBar, *replayBar, *finishMenuBar, *resumeBar, *pauseMenuBar;
  Text *countText, *timerText, *startHighScore, *startMedals, *finishCurrent, *finishBest, *finishMedals;
  std::vector<TriggerObject*> pickups;

  // The bar gets an object of its own under the panel, with the gaze target and trigger box beside
  // it. The SelectionBar is returned because its BarFilled event is what Fill raises.
  static SelectionBar* Bar(Scene& s, GameObject* panel, const char* name) {
    GameObject* o = s.CreateObject(name, panel);
    o->AddComponent<GazeTarget>();
    o->AddComponent<BoxCollider>()->isTrigger = true;
    return o->AddComponent<SelectionBar>();
  }
  static Text* Label(Scene& s, GameObject* panel, const char* name) {
    return s.CreateObject(name, panel)->AddComponent<Text>();
  }
  // The panel comes back inactive, so a test that finds it active knows the game showed it. Bars
  // and labels are added afterwards, under the inactive parent. The pause screen passes false and
  // goes without FadeOutDeactivate.
  static GameObject* Panel(Scene& s, GameObject* parent, const char* name, bool fadeOutDeactivate) {
    GameObject* p = s.CreateObject(name, parent);
    p->AddComponent<Canvas>();
    p->AddComponent<CanvasGroup>();
    p->AddComponent<PanelFader>();
    if (fadeOutDeactivate) p->AddComponent<FadeOutDeactivate>();
    p->SetActive(false);
    return p;
  }

  // Builds and runs the scene (it becomes the running scene).
  explicit LevelRig(int collectibles = 3, float gold = 30.f, float silver = 45.f, float bronze = 60.f) {
    // The reference s is good only until the scene is moved out on the last line of the
    // constructor.
    auto sp = std::make_unique<Scene>("rig");
    Scene& s = *sp;

    GameObject* inputObject = s.CreateObject("HeadsetInput");
    input = inputObject->AddComponent<HeadsetInput>();
    fader = s.CreateObject("ScreenFader")->AddComponent<ScreenFader>();
    fader->duration = 0.8f;

    player = s.CreateObject("Player");
    player->tag = "Player";
    // StartLevel returns the player to the pose held before the first frame. A test that wants
    // another start pose sets it after building the rig and before its first Engine::Frame.
    player->transform().SetLocalPosition(Vec3(0.f, 0.f, 0.f));
    body = player->AddComponent<Rigidbody>();
    player->AddComponent<SphereCollider>()->radius = 0.5f;
    engineSound = player->AddComponent<AudioSource>();
    engineSound->clip = AudioClips::Get("engine");
    engineSound->loop = true;
    controller = player->AddComponent<CameraController>();
    head = s.CreateObject("Head", player);
    head->AddComponent<Camera>();
    shake = head->AddComponent<CameraShake>();
    ship = s.CreateObject("Ship", player);
    // An offset from the player, so the ship travels with it. The two spheres overlap (centres
    // about 0.67 apart, radii 0.5 + 0.3), which is why the ship's collider is a trigger and not
    // solid.
    ship->transform().SetLocalPosition(Vec3(0.f, -0.6f, 0.3f));
    ship->layer = 5;
    shipTarget = ship->AddComponent<GazeTarget>();
    auto* shipCollider = ship->AddComponent<SphereCollider>();
    shipCollider->isTrigger = true;
    shipCollider->radius = 0.3f;
    auto* shipSound = ship->AddComponent<AudioSource>();
    shipSound->clip = AudioClips::Get("hover");
    shipButton = ship->AddComponent<SpaceShipButton>();

    finishView = s.CreateObject("FinishView");
    // Behind and above the start, because the pick-ups lie the other way, along +Z.
    finishView->transform().SetLocalPosition(Vec3(0.f, 5.f, -20.f));
    finishView->transform().SetLocalRotation(math::Euler(10.f, 0.f, 0.f));
    // Left active on purpose: hiding it by the end of the first frame is the game's job, and a
    // test checks that.
    velocityMarker = s.CreateObject("VelocityMarker");
    arrows = s.CreateObject("GuideArrows");
    arrows->SetActive(false);

    GameObject* screens = s.CreateObject("Screens");
    startCanvas = Panel(s, screens, "Start", true);
    startHighScore = Label(s, startCanvas, "HighScore");
    startMedals = Label(s, startCanvas, "Medals");
    startBar = Bar(s, startCanvas, "StartBar");
    finishCanvas = Panel(s, screens, "Finish", true);
    finishCurrent = Label(s, finishCanvas, "Current");
    finishBest = Label(s, finishCanvas, "Best");
    finishMedals = Label(s, finishCanvas, "Medals");
    replayBar = Bar(s, finishCanvas, "ReplayBar");
    finishMenuBar = Bar(s, finishCanvas, "MenuBar");
    pauseCanvas = Panel(s, screens, "Pause", false);
    resumeBar = Bar(s, pauseCanvas, "ResumeBar");
    pauseMenuBar = Bar(s, pauseCanvas, "MenuBar");

    GameObject* hud = s.CreateObject("Hud", head);
    countText = Label(s, hud, "Count");
    timerText = Label(s, hud, "Timer");

    gmObject = s.CreateObject("GameManager");
    gmObject->tag = "GameManager";
    auto* gmSound = gmObject->AddComponent<AudioSource>();
    gm = gmObject->AddComponent<GameManager>();
    levels = gmObject->AddComponent<LevelManager>();
    timer = gmObject->AddComponent<GameTimer>();
    timer->timerText = timerText;
    menus = gmObject->AddComponent<GameMenuManager>();

    levelRoot = s.CreateObject("Level1");
    // Off until StartLevel turns it on; a refused level number must leave it off.
    levelRoot->SetActive(false);
    auto* details = levelRoot->AddComponent<LevelDetails>();
    details->levelNumber = 1;
    details->goldTimeScore = gold;
    details->silverTimeScore = silver;
    details->bronzeTimeScore = bronze;
    // The single entry makes 1 the only level number StartLevel accepts.
    levels->level.push_back(details);
    for (int i = 0; i < collectibles; ++i) {
      GameObject* c = s.CreateObject("Pickup" + std::to_string(i), levelRoot);
      // Pick-ups stand at z = 6, 10, 14 and so on. With radius 1 against the player's 0.5, contact
      // runs from 1.5 before a centre to 1.5 past it: 4.5 to 7.5, then 8.5 to 11.5. Flying
      // straight ahead therefore touches them one at a time, in the order of pickups.
      c->transform().SetLocalPosition(Vec3(0.f, 0.f, 6.f + 4.f * i));
      auto* col = c->AddComponent<SphereCollider>();
      col->isTrigger = true;
      col->radius = 1.f;
      auto* t = c->AddComponent<TriggerObject>();
      t->audioClip = AudioClips::Get("pickup");
      pickups.push_back(t);
    }

    // SetField finds a field by its name, so renaming one in the component means changing the
    // string here too.
    SetField(*controller, "audioSource", engineSound);
    SetField(*controller, "finishPerspectiveTransform", &finishView->transform());
    SetField(*controller, "target", &head->transform());
    SetField(*controller, "cameraShake", shake);
    SetField(*controller, "m_Rigidbody", body);
    SetField(*controller, "m_VRInput", input);
    controller->thrust = 400.f;
    controller->thrustPower = 2.f;
    controller->negativeSpeedMultiplier = 20.f;
    controller->minimumThrustPitch = 0.8f;
    controller->maximumThrustPitch = 1.6f;

    SetField(*shipButton, "spaceship", shipTarget);
    SetField(*shipButton, "audioSource", shipSound);
    SetField(*shipButton, "gameManager", gm);

    gm->sceneToLoad = "rig";
    gm->victorySound = AudioClips::Get("victory");
    SetField(*gm, "audioSource", gmSound);
    SetField(*gm, "velocityMarkerParent", velocityMarker);
    // The player's transform, not the head's; menus->player below gets the same one.
    SetField(*gm, "cameraDummy", &player->transform());
    SetField(*gm, "m_VRInput", input);
    SetField(*gm, "cameraFade", fader);
    SetField(*gm, "cameraController", controller);
    SetField(*gm, "levelManager", levels);
    SetField(*gm, "gameMenuManager", menus);
    SetField(*gm, "gameTimer", timer);
    SetField(*gm, "GUIArrows", arrows);
    SetField(*gm, "objectsToCollectText", countText);
    // The same label the GameTimer holds, so both act on one text.
    SetField(*gm, "timerText", timerText);

    menus->player = &player->transform();
    menus->startScreenFader = startCanvas->GetComponent<PanelFader>();
    menus->finishScreenFader = finishCanvas->GetComponent<PanelFader>();
    menus->startCanvas = startCanvas;
    menus->finishCanvas = finishCanvas;
    menus->pauseCanvas = pauseCanvas;
    menus->gameManager = gm;
    menus->startHighScore = startHighScore;
    menus->achievementTimesText = startMedals;
    menus->finishCurrentScore = finishCurrent;
    menus->finishHighScore = finishBest;
    menus->finishAchievementTimesText = finishMedals;
    menus->startSlider = startBar;
    // Every bar has the same type, so a swapped pair still compiles and only shows up as the wrong
    // action when a test fills it.
    SetField(*menus, "replaySlider", replayBar);
    SetField(*menus, "goToMenuSlider", finishMenuBar);
    SetField(*menus, "resumeSlider", resumeBar);
    SetField(*menus, "pauseGoToMenuSlider", pauseMenuBar);

    // Comes last so that nothing runs with a reference still unset.
    Run(std::move(sp));
  }
  // Tests that build a rig in a loop rely on this to end one scene before the next begins. Game
  // state, held keys and the like are reset by the tests themselves.
  ~LevelRig() { Stop(); }

  // Fills a bar as the gaze kit would when the player has held it long enough.
  static void Fill(SelectionBar* bar) { test::Raise(bar->BarFilled); }
  // The ship touching a collectible.
  void Touch(TriggerObject* t) { controller->OnTriggerEnter(*t->GetComponent<Collider>()); }
};

}  // namespace gf::testkit
