// The main menu's timed transitions, its input block, and the back button
// stepping back or asking to quit. A small menu is built in code and its
// bars are filled as a player would: gaze, hold, wait.
#include "menus/MainMenuManager.h"

#include <gtest/gtest.h>

#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "gaze/GazeTarget.h"
#include "gaze/GazeTestKit.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"
#include "gaze/QuitDialog.h"
#include "gaze/SelectionBar.h"
#include "menus/SettingsMenu.h"
#include "play/HighScoreManager.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

// Builds a small menu of three fading panels, an input block and a quit dialog, and checks how the
// manager moves between them. A filled bar or the back button starts a transition; input is
// blocked while it runs, and after about a second the panels switch and `mainMenuState` changes.
// Tests act through Fill and Back, step time at 90 frames a second, and read the state, the active
// flags, the labels and the trace. The fixture builds a new rig for each test.
constexpr double kDt = 1.0 / 90.0;

struct MenuRig {
  GameObject *menus, *start, *settings, *levelSelect, *block, *quitPanel;
  SelectionBar *startBar, *settingsBar, *levelSelectBack, *settingsBack, *resetBar, *quitBar, *cancelBar;
  MainMenuManager* mm;
  Text *bestTime, *hint;

  // A panel's alpha and active flag agree from the start: shown panels are opaque and hidden ones
  // are clear, so a hidden panel has a real fade-in ahead of it.
  static GameObject* Panel(Scene& s, GameObject* parent, const char* name, bool active) {
    GameObject* p = s.CreateObject(name, parent);
    p->AddComponent<CanvasGroup>()->alpha = active ? 1.f : 0.f;
    p->AddComponent<PanelFader>()->speed = 2.f;
    p->SetActive(active);
    return p;
  }
  static SelectionBar* Bar(Scene& s, GameObject* panel, const char* name) {
    GameObject* o = s.CreateObject(name, panel);
    o->AddComponent<GazeTarget>();
    auto* b = o->AddComponent<SelectionBar>();
    // Linking the fader makes the bar usable only while its panel is fully shown. The quit panel
    // has no PanelFader, so its bars stay unlinked and can be filled as soon as the dialog is up.
    if (panel) b->panel = panel->GetComponent<PanelFader>();
    return b;
  }

  MenuRig() {
    auto sp = std::make_unique<Scene>("menu");
    Scene& s = *sp;
    auto* input = s.CreateObject("Input")->AddComponent<HeadsetInput>();
    menus = s.CreateObject("Menus");
    start = Panel(s, menus, "Start", true);
    settings = Panel(s, menus, "Settings", false);
    levelSelect = Panel(s, menus, "LevelSelect", false);
    startBar = Bar(s, start, "LevelSelectBar");
    settingsBar = Bar(s, start, "SettingsBar");
    settingsBack = Bar(s, settings, "BackBar");
    resetBar = Bar(s, settings, "ResetBar");
    levelSelectBack = Bar(s, levelSelect, "BackBar");
    bestTime = s.CreateObject("BestTime", levelSelect)->AddComponent<Text>();
    // Starts with a text so that tests can tell a transition that clears the label from one that
    // leaves it alone.
    bestTime->SetText("Level 1 best time: 3.00");
    hint = s.CreateObject("Hint", start)->AddComponent<Text>();
    block = s.CreateObject("InputBlock", menus);
    block->SetActive(false);
    GameObject* system = s.CreateObject("MenuSystem");
    mm = system->AddComponent<MainMenuManager>();
    mm->startSlider = startBar;
    mm->settingsSlider = settingsBar;
    mm->levelSelectBackButton = levelSelectBack;
    mm->settingsBackButton = settingsBack;
    mm->startMenuFader = start->GetComponent<PanelFader>();
    mm->settingsFader = settings->GetComponent<PanelFader>();
    mm->levelSelectFader = levelSelect->GetComponent<PanelFader>();
    mm->bestTime = bestTime;
    mm->startHint = hint;
    mm->inputBlock = block;
    // These two fields are set by name, so renaming one in the manager means changing the string
    // here as well.
    testkit::SetField(*mm, "m_VRInput", input);
    testkit::SetField(*mm, "mainMenuLevel", menus);
    system->AddComponent<SettingsMenu>()->resetScoresSlider = resetBar;
    quitPanel = s.CreateObject("QuitDialog");
    quitBar = Bar(s, quitPanel, "QuitBar");
    cancelBar = Bar(s, quitPanel, "CancelBar");
    quitPanel->SetActive(false);
    // The dialog component sits on its own object, apart from the panel it shows, so it stays
    // active while that panel is switched off.
    auto* q = s.CreateObject("QuitSystem")->AddComponent<QuitDialog>();
    q->quitBar = quitBar;
    q->cancelBar = cancelBar;
    q->panel = quitPanel;
    gazetest::Run(std::move(sp));
    gazetest::Frames(1);  // the menu's first frame: "start"
  }

  // Gaze at the bar and hold until it fires, then let go.
  void Fill(SelectionBar* b) {
    Gaze::SetCurrentForTest(b->GetComponent<GazeTarget>());
    HeadsetDevice::SetTouchpad(true);
    // Stops in the frame the bar fires, so times measured afterwards count from the start of the
    // transition. The limit of 400 frames is about 4.4 s, well over one fill. A bar whose flag is
    // still set from an earlier fill gets no frames at all, so give each bar one Fill per rig
    // unless something clears its flag.
    for (int i = 0; i < 400 && !b->barFilled(); ++i) gazetest::Frames(1, kDt);
    ASSERT_TRUE(b->barFilled());
    HeadsetDevice::SetTouchpad(false);
    Gaze::SetCurrentForTest(nullptr);
  }
  void Back() {
    // The press only takes effect once a frame has run, so both belong together.
    HeadsetDevice::PressBack();
    gazetest::Frames(1, kDt);
  }
};

class MainMenuManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The preferences come first, so the scene starts on an empty store. The trace is attached
    // last and leaves out the rig's start-up.
    Prefs::OpenInMemory();
    rig = std::make_unique<MenuRig>();
    Trace::SetSink(&trace);
  }
  void TearDown() override {
    // Frees only the struct of pointers; the scene itself ends with Stop.
    rig.reset();
    gazetest::Stop();
  }
  std::unique_ptr<MenuRig> rig;
  std::ostringstream trace;
};

TEST_F(MainMenuManagerTest, StartsOnTheStartPanelWithInputEnabled) {
  EXPECT_EQ(rig->mm->mainMenuState, "start");
  EXPECT_TRUE(rig->mm->inputIsEnabled());
  EXPECT_TRUE(rig->menus->activeInHierarchy());
}

TEST_F(MainMenuManagerTest, TransitionSwitchesPanelsAfterFadeTimeAndBlocksInputMeanwhile) {
  rig->Fill(rig->startBar);
  // The best-time label clears at once, before the start panel has faded.
  EXPECT_EQ(rig->bestTime->text(), "");
  EXPECT_EQ(rig->mm->mainMenuState, "start");
  EXPECT_FALSE(rig->mm->inputIsEnabled());
  EXPECT_TRUE(rig->block->activeSelf());
  rig->Back();  // ignored during the transition
  // Together with the frame run by Back this is about 0.91 s, still short of the switch. The next
  // 0.2 s brings it to about 1.11 s, past it.
  gazetest::Advance(0.9, kDt);
  EXPECT_EQ(rig->mm->mainMenuState, "start");
  gazetest::Advance(0.2, kDt);
  EXPECT_EQ(rig->mm->mainMenuState, "levelSelect");
  EXPECT_FALSE(rig->start->activeSelf());
  EXPECT_TRUE(rig->levelSelect->activeSelf());
  EXPECT_TRUE(rig->mm->inputIsEnabled());
  EXPECT_FALSE(rig->block->activeSelf());
  // A press on the start panel can open the quit dialog, so a count of zero shows that the press
  // during the transition was dropped and not kept for later.
  EXPECT_EQ(gazetest::Count(trace, "quitDialog"), 0);
}

TEST_F(MainMenuManagerTest, SettingsBarDoesNotClearTheBestTimeLabel) {
  rig->Fill(rig->settingsBar);
  gazetest::Advance(1.1, kDt);
  EXPECT_EQ(rig->mm->mainMenuState, "settings");
  // Only the way to the level cards clears this label; going to the settings leaves the text from
  // the rig.
  EXPECT_EQ(rig->bestTime->text(), "Level 1 best time: 3.00");
}

TEST_F(MainMenuManagerTest, BackStepsBackFromEachPanel) {
  struct Row {
    SelectionBar* MenuRig::*bar;
    const char* state;
  } rows[] = {{&MenuRig::settingsBar, "settings"}, {&MenuRig::startBar, "levelSelect"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    // unique_ptr has no ->* operator, so the raw pointer is taken first. Each row uses a different
    // bar, whose flag is not yet set.
    rig->Fill(rig.get()->*r.bar);
    gazetest::Advance(1.1, kDt);
    ASSERT_EQ(rig->mm->mainMenuState, r.state);
    rig->Back();
    rig->Back();  // the second press falls inside the transition
    gazetest::Advance(1.1, kDt);
    EXPECT_EQ(rig->mm->mainMenuState, "start") << r.state;
    EXPECT_TRUE(rig->start->activeSelf());
    // The next row fills a bar on the start panel, and that bar does not fill until the panel is
    // fully opaque.
    gazetest::Advance(1.0, kDt);  // the start panel fades back in
  }
}

TEST_F(MainMenuManagerTest, BackOnTheStartPanelAsksToQuitOnlyWithAHeadset) {
  HeadsetDevice::SetPresent(false);
  rig->Back();
  EXPECT_FALSE(rig->quitPanel->activeSelf());
  HeadsetDevice::SetPresent(true);
  rig->Back();
  EXPECT_TRUE(rig->quitPanel->activeSelf());
  EXPECT_EQ(gazetest::Count(trace, "quitDialog"), 1);
  EXPECT_EQ(rig->mm->mainMenuState, "start");
  // Asking to quit is not a transition: the state stays the same and input is not blocked behind
  // the dialog.
  EXPECT_TRUE(rig->mm->inputIsEnabled());
  rig->Fill(rig->quitBar);
  EXPECT_TRUE(Application::quitRequested());
  // The trace already holds a quitDialog entry, so a count of one relies on Count matching whole
  // event names.
  EXPECT_EQ(gazetest::Count(trace, "quit"), 1);
}

TEST_F(MainMenuManagerTest, ResetBarClearsBestTimesAndMedalsButNotTheLastRun) {
  HighScoreManager::SetLevelProgress(3, 1);
  Prefs::SetFloat("highScoreLevel1", 12.5f);
  // No card in this menu stands for level 99, so the reset cannot depend on which levels the
  // panels list.
  Prefs::SetFloat("highScoreLevel99", 40.f);
  Prefs::SetFloat("currentScore", 12.5f);
  rig->Fill(rig->settingsBar);
  gazetest::Advance(1.1, kDt);
  gazetest::Advance(1.0, kDt);  // the settings panel fades in before its bars work
  rig->Fill(rig->resetBar);
  EXPECT_EQ(HighScoreManager::GetLevelProgress(1), 0);
  EXPECT_EQ(HighScoreManager::GetHighScore(1), 0.f);
  EXPECT_EQ(HighScoreManager::GetHighScore(99), 0.f);
  // The last run's time has its own key, currentScore, which the reset leaves untouched.
  EXPECT_EQ(HighScoreManager::GetCurrentScore(), 12.5f);
  EXPECT_EQ(rig->mm->mainMenuState, "settings");
}

TEST_F(MainMenuManagerTest, TheStartHintNamesWhatThePlayerPressesAndHowABarIsChosen) {
  using Button = HeadsetDevice::Button;
  struct Row {
    const char* name;
    Button button;
    bool byClick;
    const char* hint;
  } const rows[] = {
      {"headset", Button::Touchpad, false, "Look at a bar and hold the touchpad until it fills"},
      {"controller", Button::Trigger, false, "Look at a bar and hold the trigger until it fills"},
      {"window", Button::MouseButton, false, "Look at a bar and hold the mouse button until it fills"},
      {"pad in a window", Button::PadA, false, "Look at a bar and hold the A button until it fills"},
      {"phone", Button::Screen, false, "Look at a bar, then touch and hold until it fills"},
      {"window, by click", Button::MouseButton, true, "Look at a bar and click to choose it"},
      {"phone, by click", Button::Screen, true, "Look at a bar and touch the screen to choose it"},
      {"pad, by click", Button::PadA, true, "Look at a bar and press the A button to choose it"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HeadsetDevice::SetButton(r.button);
    // Override's result tests true when the setting is refused, so false here means it was taken.
    ASSERT_FALSE(Settings::Override("selectByClick", r.byClick ? "true" : "false"));
    // A single frame is enough: the line follows a changed button or setting without the panel
    // being shown again.
    gazetest::Frames(1, kDt);  // changed while the panel shows
    EXPECT_EQ(rig->hint->text(), r.hint);
  }
  // Off the start panel the line is left as it was.
  ASSERT_FALSE(Settings::Override("selectByClick", "false"));
  // The last row left the A button and click mode set. The frames that Fill runs on the start
  // panel then write the touchpad line that is expected at the end.
  HeadsetDevice::SetButton(Button::Touchpad);
  rig->Fill(rig->settingsBar);
  gazetest::Advance(1.1, kDt);
  // The settings panel is showing now, so this change must not reach the hint: it still names the
  // touchpad.
  HeadsetDevice::SetButton(Button::Trigger);
  gazetest::Frames(1, kDt);
  EXPECT_EQ(rig->hint->text(), "Look at a bar and hold the touchpad until it fills");
  // The button is static and outlives the rig, so it is put back for the tests that follow.
  HeadsetDevice::SetButton(Button::Touchpad);
}

}  // namespace
}  // namespace gf
