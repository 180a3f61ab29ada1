// The touchpad and back button as events: edges only, one cancel per press,
// and double clicks timed in real time so a paused game still tells a lone
// tap from a double tap.
#include "gaze/HeadsetInput.h"

#include <gtest/gtest.h>

#include "EventAccess.h"

#include "gaze/GazeTestKit.h"

namespace gf {
namespace {

class HeadsetInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("input");
    input = s->CreateObject("Input")->AddComponent<HeadsetInput>();
    test::Keep(input->OnDown.Subscribe(std::function<void()>([this] { ++downs; })));
    test::Keep(input->OnUp.Subscribe(std::function<void()>([this] { ++ups; })));
    test::Keep(input->OnDoubleClick.Subscribe(std::function<void()>([this] { ++doubles; })));
    test::Keep(input->OnCancel.Subscribe(std::function<void()>([this] { ++cancels; })));
    gazetest::Run(std::move(s));
  }
  void TearDown() override { gazetest::Stop(); }

  // Down for half of `period`, up for the other half: taps in a row put
  // their releases `period` seconds of real time apart.
  void Tap(double period) {
    HeadsetDevice::SetTouchpad(true);
    gazetest::Advance(period / 2, 0.02);
    HeadsetDevice::SetTouchpad(false);
    gazetest::Advance(period / 2, 0.02);
  }

  HeadsetInput* input = nullptr;
  int downs = 0, ups = 0, doubles = 0, cancels = 0;
};

TEST_F(HeadsetInputTest, RaisesDownAndUpOnEdgesOnlyAndOneCancelPerBackPress) {
  EXPECT_EQ(HeadsetInput::instance(), input);
  HeadsetDevice::SetTouchpad(true);
  gazetest::Frames(5);
  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(input->IsTouchpadHeld());
  HeadsetDevice::SetTouchpad(false);
  gazetest::Frames(5);
  EXPECT_EQ(ups, 1);
  EXPECT_FALSE(input->IsTouchpadHeld());

  HeadsetDevice::PressBack();
  HeadsetDevice::PressBack();
  gazetest::Frames(3);
  EXPECT_EQ(cancels, 2);
}

TEST_F(HeadsetInputTest, DoubleClickIsMeasuredInRealTimeEvenWhilePaused) {
  struct Case {
    const char* name;
    float timeScale;
    double gap;  // real seconds between the two releases
    int doubles;
  };
  const Case cases[] = {
      {"paused, quick", 0.f, 0.2, 1},
      {"paused, slow", 0.f, 0.4, 0},
      {"playing, quick", 1.f, 0.2, 1},
      {"playing, slow", 1.f, 0.4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Time::SetTimeScale(c.timeScale);
    gazetest::Advance(1.0, 0.05);  // well apart from the previous case's taps
    doubles = 0;
    Tap(c.gap);
    Tap(c.gap);
    EXPECT_EQ(doubles, c.doubles);
  }
}

TEST_F(HeadsetInputTest, TheActiveInputIsTheFirstEnabledOne) {
  input->gameObject().SetActive(false);
  EXPECT_EQ(HeadsetInput::instance(), nullptr);
  HeadsetDevice::PressBack();
  gazetest::Frames(1);
  input->gameObject().SetActive(true);
  gazetest::Frames(1);
  EXPECT_EQ(cancels, 0) << "a press made while nobody listened stays dropped";
}

// Taps shorter than a frame: every change between two polls is raised, in
// order, and two taps between polls are a double click. A count that does
// not match the state (changes another input took, a new scene's input that
// never saw the press) gives way to the state: no tap is made up.
TEST_F(HeadsetInputTest, ChangesBetweenFramesAllCountAndNoneIsMadeUp) {
  HeadsetDevice::SetTouchpad(true);
  HeadsetDevice::SetTouchpad(false);
  gazetest::Frames(1);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  EXPECT_TRUE(input->pressedThisFrame() && input->releasedThisFrame());
  EXPECT_FALSE(input->IsTouchpadHeld());
  gazetest::Advance(1.0, 0.05);
  EXPECT_FALSE(input->pressedThisFrame());

  for (int i = 0; i < 2; ++i) {
    HeadsetDevice::SetTouchpad(true);
    HeadsetDevice::SetTouchpad(false);
  }
  gazetest::Frames(1);
  EXPECT_EQ(downs, 3);
  EXPECT_EQ(ups, 3);
  EXPECT_EQ(doubles, 1);
  gazetest::Advance(1.0, 0.05);

  // A press and release taken by someone else before this input polled:
  // the state is up, as this input last saw it, so nothing happened here.
  HeadsetDevice::SetTouchpad(true);
  HeadsetDevice::TakeTouchpadChanges();
  HeadsetDevice::SetTouchpad(false);
  gazetest::Frames(1);
  EXPECT_EQ(downs, 3);
  EXPECT_EQ(ups, 3);
  // A press this input never saw counted: the state is down, so one down.
  HeadsetDevice::SetTouchpad(true);
  HeadsetDevice::TakeTouchpadChanges();
  gazetest::Frames(1);
  EXPECT_EQ(downs, 4);
  EXPECT_TRUE(input->IsTouchpadHeld());
}

}  // namespace
}  // namespace gf
