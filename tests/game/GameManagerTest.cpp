// The level hub, driven directly in a scene built in code: counting, the
// start of a level, and which phases accept a pause. Whole runs through the
// headless program are in LevelRunTest.cpp.
#include <gtest/gtest.h>

#include "EventAccess.h"

#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "game/LevelRig.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"

namespace gf {
namespace {

using testkit::LevelRig;

class GameManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::OpenInMemory();
    GameManager::gameState() = 0;
  }
  void TearDown() override { GameManager::gameState() = 0; }
};

TEST_F(GameManagerTest, StartLevelCountsTheLevelShowsTheStartScreenAndResetsTheRig) {
  LevelRig rig(3);
  rig.player->transform().SetLocalPosition(Vec3(1.f, 2.f, 3.f));
  rig.player->transform().SetLocalRotation(math::Euler(0.f, 90.f, 0.f));
  Engine::Frame(1.0 / 90);  // the start pose is taken before the first frame
  EXPECT_FALSE(rig.velocityMarker->activeSelf());

  rig.player->transform().SetLocalPosition(Vec3(50.f, 0.f, 0.f));
  rig.player->transform().SetLocalRotation(math::Euler(30.f, 0.f, 0.f));
  GameManager::gameState() = 2;
  rig.gm->StartLevel(1);
  EXPECT_EQ(GameManager::gameState(), 0);
  EXPECT_EQ(rig.countText->text(), "0/3");
  EXPECT_TRUE(rig.levelRoot->activeSelf());
  EXPECT_TRUE(rig.startCanvas->activeSelf());
  EXPECT_FALSE(rig.countText->gameObject().activeSelf());
  EXPECT_FALSE(rig.timerText->gameObject().activeSelf());
  EXPECT_EQ(rig.startMedals->text(), "Achievement Times\nGold: 30.00\nSilver:  45.00\nBronze:  60.00\n");
  const Vec3 p = rig.player->transform().position();
  EXPECT_NEAR(glm::length(p - Vec3(1.f, 2.f, 3.f)), 0.f, 1e-5f);
  const Vec3 f = rig.player->transform().forward();
  EXPECT_NEAR(f.x, 1.f, 1e-5f);
}

TEST_F(GameManagerTest, StartLevelIgnoresANumberOutsideTheRoster) {
  LevelRig rig(3);  // one level
  Engine::Frame(1.0 / 90);
  GameManager::gameState() = 2;
  for (int n : {0, -1, 2}) {
    SCOPED_TRACE(n);
    rig.gm->StartLevel(n);
    EXPECT_EQ(GameManager::gameState(), 2);
    EXPECT_EQ(rig.gm->currentLevel, 0);
    EXPECT_FALSE(rig.levelRoot->activeSelf());
    EXPECT_FALSE(rig.startCanvas->activeSelf());
  }
}

TEST_F(GameManagerTest, TheLastCollectibleEndsPlayWhateverThePhase) {
  LevelRig rig(2);
  Engine::Frame(1.0 / 90);
  rig.gm->StartLevel(1);
  rig.Touch(rig.pickups[0]);
  EXPECT_EQ(rig.countText->text(), "1/2");
  EXPECT_EQ(GameManager::gameState(), 0);
  rig.Touch(rig.pickups[1]);
  EXPECT_EQ(rig.countText->text(), "2/2");
  EXPECT_EQ(GameManager::gameState(), 2);
}

TEST_F(GameManagerTest, PauseTogglesOnlyDuringPlay) {
  const struct {
    const char* name;
    int state;
    bool toggles;
  } cases[] = {{"menus and start screen", 0, false}, {"play", 1, true}, {"finished", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelRig rig;
    Engine::Frame(1.0 / 90);
    GameManager::gameState() = c.state;

    Input::PressKey("p");
    Engine::Frame(1.0 / 90);
    Input::ReleaseKey("p");
    EXPECT_EQ(Time::timeScale(), c.toggles ? 0.f : 1.f);
    EXPECT_EQ(rig.pauseCanvas->activeSelf(), c.toggles);
    EXPECT_EQ(rig.arrows->activeSelf(), c.toggles);
    EXPECT_EQ(rig.gm->isRunning(), !c.toggles);

    // Held keys do not repeat; the back button resumes even at time scale 0.
    Engine::Frame(1.0 / 90);
    EXPECT_EQ(Time::timeScale(), c.toggles ? 0.f : 1.f);
    test::Raise(rig.input->OnCancel);
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_FALSE(rig.pauseCanvas->activeSelf());
    EXPECT_FALSE(rig.arrows->activeSelf());
    Input::Reset();
  }
}

// Pauses the level from a routine, as the game's own sequences do, on the
// frame after it is asked to.
class PauseNextFrame : public Component {
 public:
  GameManager* gm = nullptr;
  Routine Run() {
    co_await NextFrame{};
    gm->PauseGame();
  }
  template <class V>
  void Fields(V&) {}
};

// The frame order: input is handled before the scaled clocks take the
// frame's share, so a pause from the headset holds the very frame it comes
// in; one decided later in the frame (Update, a routine) holds from the next.
TEST_F(GameManagerTest, APauseHoldsTheFrameItIsAskedInOnlyWhenItComesFromTheHeadset) {
  const struct {
    const char* name;
    int fixedStepsThatFrame;
  } cases[] = {{"back button", 0}, {"key p", 1}, {"routine", 1}};
  constexpr double kStep = 0.02;  // one frame, one fixed step while running
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelRig rig;
    auto* pauser = rig.gmObject->AddComponent<PauseNextFrame>();
    pauser->gm = rig.gm;
    Engine::Frame(kStep);
    GameManager::gameState() = 1;
    rig.timer->StartTimer();
    Engine::Frame(kStep);
    ASSERT_EQ(Engine::fixedStepsThisFrame(), 1);

    const std::string which = c.name;
    if (which == "back button") HeadsetDevice::PressBack();
    if (which == "key p") Input::PressKey("p");
    if (which == "routine") pauser->StartRoutine(pauser->Run());
    const float before = rig.timer->time;
    Engine::Frame(kStep);
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_EQ(Engine::fixedStepsThisFrame(), c.fixedStepsThatFrame);
    EXPECT_NEAR(rig.timer->time - before, c.fixedStepsThatFrame * kStep, 1e-6);

    Input::ReleaseKey("p");
    Engine::Frame(kStep);  // paused, whatever asked
    EXPECT_EQ(Engine::fixedStepsThisFrame(), 0);
    Input::Reset();
    HeadsetDevice::Reset();
    Time::SetTimeScale(1.f);
  }
}

}  // namespace
}  // namespace gf
