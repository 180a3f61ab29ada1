// The stopwatch: counts scaled time, always shows two decimals, stands still
// while paused, and keeps its last label through a reset.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/Render.h"
#include "play/GameTimer.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

// Each test gets a fresh scene with one GameTimer wired to one Text. The scene is moved into
// testkit::Run, so the fixture holds only raw pointers, not to be used after TearDown.
class GameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("timer");
    GameObject* o = s->CreateObject("Timer");
    timer = o->AddComponent<GameTimer>();
    label = s->CreateObject("Label")->AddComponent<Text>();
    timer->timerText = label;
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }
  GameTimer* timer = nullptr;
  Text* label = nullptr;
};

TEST_F(GameTimerTest, CountsOnlyWhileStartedAndShowsTwoDecimals) {
  testkit::Advance(0.5, 0.0625);
  EXPECT_EQ(timer->time, 0.f);
  EXPECT_EQ(label->text(), "");

  timer->StartTimer();
  // 0.1 has no exact binary form, so 75 steps land only near 7.5 and the time needs a tolerance;
  // the label still has to keep its trailing zero.
  for (int i = 0; i < 75; ++i) Engine::Frame(0.1);
  EXPECT_NEAR(timer->time, 7.5f, 1e-4);
  EXPECT_EQ(label->text(), "7.50");

  timer->StopTimer();
  testkit::Advance(1.0, 0.0625);
  EXPECT_NEAR(timer->time, 7.5f, 1e-4);
}

TEST_F(GameTimerTest, StandsStillWhilePausedButKeepsWritingItsLabel) {
  timer->StartTimer();
  Engine::Frame(0.0625);
  Time::SetTimeScale(0.f);
  // The timer is still counting, only by zero, so the next frame must overwrite this text: 0.0625
  // shows as 0.06.
  label->SetText("scribbled");
  testkit::Advance(1.0, 0.0625);
  EXPECT_FLOAT_EQ(timer->time, 0.0625f);
  EXPECT_EQ(label->text(), "0.06");
}

TEST_F(GameTimerTest, ResetZeroesAndStopsButLeavesTheLabel) {
  timer->StartTimer();
  testkit::Advance(1.0, 0.0625);
  timer->ResetTimer();
  EXPECT_EQ(timer->time, 0.f);
  EXPECT_FALSE(timer->isCounting);
  // No frame after the reset writes the label, so it stays at the second counted before it.
  testkit::Advance(0.5, 0.0625);
  EXPECT_EQ(label->text(), "1.00");
}

}  // namespace
}  // namespace gf
