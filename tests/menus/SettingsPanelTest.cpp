// The settings panel: rows step their setting within its range and show it,
// the bars fill as the player chose (slower, faster, or at a click), and the
// reset of the scores asks before it deletes anything.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/Scene.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "flight/FlightModule.h"
#include "gaze/GazeModule.h"
#include "gaze/GazeTarget.h"
#include "gaze/GazeTestKit.h"
#include "gaze/HeadsetInput.h"
#include "gaze/SelectionBar.h"
#include "menus/SettingStepper.h"
#include "menus/SettingsMenu.h"
#include "play/HighScoreManager.h"

namespace gf {
namespace {

constexpr double kDt = 1.0 / 90.0;

class SettingsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::OpenInMemory();
    Settings::OpenInMemory();
    auto sp = std::make_unique<Scene>("settings");
    Scene& s = *sp;
    s.CreateObject("Input")->AddComponent<HeadsetInput>();
    panel = s.CreateObject("Settings");
    fill = Stepper(s, "gazeFillTime", true);
    shake = Stepper(s, "cameraShake", false);
    resetBar = Bar(s, panel, "ResetBar");
    confirm = s.CreateObject("Confirm", panel);
    yes = Bar(s, confirm, "YesBar");
    no = Bar(s, confirm, "NoBar");
    confirm->SetActive(false);
    done = s.CreateObject("ResetDone", panel);
    done->SetActive(false);
    more = s.CreateObject("More", panel);
    haptics = Stepper(s, "haptics", false, more);
    more->SetActive(false);
    pageBar = Bar(s, panel, "PageBar");
    pageLabel = s.CreateObject("Label", &pageBar->gameObject())->AddComponent<Text>();
    menu = panel->AddComponent<SettingsMenu>();
    menu->pageSlider = pageBar;
    menu->pageLabel = pageLabel;
    menu->firstPage = {&fill->gameObject(), &shake->gameObject()};
    menu->secondPage = more;
    menu->resetScoresSlider = resetBar;
    menu->confirmation = confirm;
    menu->confirmResetSlider = yes;
    menu->cancelResetSlider = no;
    menu->resetDone = done;
    gazetest::Run(std::move(sp));
    gazetest::Frames(1);
  }
  void TearDown() override {
    gazetest::Stop();
    Settings::OpenInMemory();
  }

  static SelectionBar* Bar(Scene& s, GameObject* parent, const char* name) {
    GameObject* o = s.CreateObject(name, parent);
    o->AddComponent<GazeTarget>();
    return o->AddComponent<SelectionBar>();
  }
  SettingStepper* Stepper(Scene& s, const char* key, bool withLess, GameObject* page = nullptr) {
    GameObject* row = s.CreateObject(key, page ? page : panel);
    auto* st = row->AddComponent<SettingStepper>();
    st->key = key;
    st->moreSlider = Bar(s, row, "More");
    if (withLess) st->lessSlider = Bar(s, row, "Less");
    st->valueText = s.CreateObject("Value", row)->AddComponent<Text>();
    return st;
  }

  // Gaze and hold until the bar fires; returns the real seconds it took.
  double Fill(SelectionBar* b) {
    bool fired = false;
    const Connection heard = b->BarFilled.Subscribe([&fired] { fired = true; });
    Gaze::SetCurrentForTest(b->GetComponent<GazeTarget>());
    HeadsetDevice::SetTouchpad(true);
    int frames = 0;
    while (frames < 600 && !fired) {
      gazetest::Frames(1, kDt);
      ++frames;
    }
    EXPECT_TRUE(fired) << b->gameObject().Path();
    HeadsetDevice::SetTouchpad(false);
    Gaze::SetCurrentForTest(nullptr);
    gazetest::Frames(1, kDt);
    return frames * kDt;
  }

  GameObject *panel, *confirm, *done, *more;
  SettingStepper *fill, *shake, *haptics;
  SelectionBar *resetBar, *yes, *no, *pageBar;
  Text* pageLabel;
  SettingsMenu* menu;
};

TEST_F(SettingsPanelTest, RowsStepWithinTheRangeAndShowTheValue) {
  EXPECT_EQ(fill->valueText->text(), "2.00 s");
  EXPECT_EQ(shake->valueText->text(), "On");
  Fill(fill->moreSlider);
  EXPECT_EQ(Settings::current().Get(GazeSettings::GazeFillTime()), 2.25f);
  EXPECT_EQ(fill->valueText->text(), "2.25 s");
  for (int i = 0; i < 6; ++i) Fill(fill->lessSlider);
  EXPECT_EQ(Settings::current().Get(GazeSettings::GazeFillTime()), 1.f);  // the bottom of the range holds
  Fill(shake->moreSlider);
  EXPECT_FALSE(Settings::current().On(FlightSettings::CameraShake()));
  EXPECT_EQ(shake->valueText->text(), "Off");
  Fill(shake->moreSlider);
  EXPECT_TRUE(Settings::current().On(FlightSettings::CameraShake()));
}

TEST_F(SettingsPanelTest, BarsFillInThePlayersTimeOrAtOnce) {
  struct Row {
    const char* key;
    float value;
    double seconds;
  } const rows[] = {{"gazeFillTime", 1.f, 1.0}, {"gazeFillTime", 3.f, 3.0}, {"selectByClick", 1.f, kDt}};
  for (const Row& r : rows) {
    Settings::OpenInMemory();
    Settings::Change(r.key, r.value);
    EXPECT_NEAR(Fill(resetBar), r.seconds, 1.5 * kDt) << r.key << " " << r.value;
    Fill(no);
  }
}

TEST_F(SettingsPanelTest, ResetAsksFirstAndSaysItDidIt) {
  Prefs::SetFloat("highScoreLevel1", 12.5f);
  HighScoreManager::SetLevelProgress(1, 1);
  Fill(resetBar);
  EXPECT_TRUE(confirm->activeSelf());
  EXPECT_FALSE(resetBar->gameObject().activeSelf());
  EXPECT_EQ(HighScoreManager::GetHighScore(1), 12.5f);  // nothing deleted yet
  Fill(no);
  EXPECT_FALSE(confirm->activeSelf());
  EXPECT_TRUE(resetBar->gameObject().activeSelf());
  EXPECT_EQ(HighScoreManager::GetHighScore(1), 12.5f);
  EXPECT_FALSE(done->activeSelf());

  Fill(resetBar);
  Fill(yes);
  EXPECT_EQ(HighScoreManager::GetHighScore(1), 0.f);
  EXPECT_EQ(HighScoreManager::GetLevelProgress(1), 0);
  EXPECT_TRUE(done->activeSelf());
  EXPECT_TRUE(resetBar->gameObject().activeSelf());

  // Leaving the panel with a question open drops it, and the old answer.
  Fill(resetBar);
  panel->SetActive(false);
  panel->SetActive(true);
  gazetest::Frames(1);
  EXPECT_FALSE(confirm->activeSelf());
  EXPECT_FALSE(done->activeSelf());
  EXPECT_TRUE(resetBar->gameObject().activeSelf());
}

// More rows than one page holds: the page bar swaps the first page's rows
// for the second's and back, and the panel always opens on its first page.
TEST_F(SettingsPanelTest, ThePageBarTurnsToTheSecondPageAndThePanelOpensOnTheFirst) {
  const auto onFirstPage = [&] {
    return fill->gameObject().activeSelf() && shake->gameObject().activeSelf() && !more->activeSelf() &&
           pageLabel->text() == "More settings";
  };
  EXPECT_TRUE(onFirstPage());
  Fill(pageBar);
  EXPECT_TRUE(more->activeSelf());
  EXPECT_FALSE(fill->gameObject().activeSelf() || shake->gameObject().activeSelf());
  EXPECT_EQ(pageLabel->text(), "Back to page 1");
  Fill(haptics->moreSlider);
  EXPECT_FALSE(Settings::current().On(GazeSettings::Haptics()));
  EXPECT_EQ(haptics->valueText->text(), "Off");
  Fill(pageBar);
  EXPECT_TRUE(onFirstPage());

  Fill(pageBar);
  panel->SetActive(false);
  panel->SetActive(true);
  gazetest::Frames(1);
  EXPECT_TRUE(onFirstPage());
}

// The game's panel lists its rows in the scene (tools/make_scene.py): every
// setting a module declares has one there, under the label it was declared
// with, so a setting added to a module is not left out of the menu unseen.
TEST(TheGamesSettingsPanel, HasARowForEveryDeclaredSettingUnderItsLabel) {
  std::string error;
  ASSERT_TRUE(SceneManager::LoadNow("main", error)) << error;
  for (const SettingKey& k : Settings::Keys()) {
    std::string path = std::string("/Menus/Settings/") + k.name;
    GameObject* row = Scene::Find(path);
    if (!row) row = Scene::Find(path = std::string("/Menus/Settings/More/") + k.name);
    ASSERT_NE(row, nullptr) << k.name << " has no row on either page of the settings panel";
    const SettingStepper* stepper = row->GetComponent<SettingStepper>();
    ASSERT_NE(stepper, nullptr) << path;
    EXPECT_EQ(stepper->key, k.name) << path;
    GameObject* label = Scene::Find(path + "/Label");
    ASSERT_NE(label, nullptr) << path;
    EXPECT_EQ(label->GetComponent<Text>()->text(), k.label) << path;
  }
}

}  // namespace
}  // namespace gf
