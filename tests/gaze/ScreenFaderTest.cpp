// Screen fades: over `duration` scaled seconds, a request during a fade is
// dropped, a request made right after a wait of `duration` is not, and the
// audio follows only when asked.
#include "gaze/ScreenFader.h"

#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "gaze/GazeTestKit.h"

namespace gf {
namespace {

class ScreenFaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("fade");
    GameObject* rig = s->CreateObject("Rig");
    fader = rig->AddComponent<ScreenFader>();
    owner = rig->AddComponent<gazetest::Owner>();
    gazetest::Run(std::move(s));
    gazetest::Frames(1);
  }
  void TearDown() override { gazetest::Stop(); }

  ScreenFader* fader = nullptr;
  gazetest::Owner* owner = nullptr;
};

TEST_F(ScreenFaderTest, FadesOverItsDurationAndIgnoresRequestsMeanwhile) {
  ASSERT_EQ(ScreenFader::active(), fader);
  fader->FadeOut();
  gazetest::Advance(1.0, 0.05);
  EXPECT_NEAR(fader->alpha(), 0.5f, 0.03f);
  fader->FadeIn();  // dropped: a fade runs
  gazetest::Advance(1.05, 0.05);
  EXPECT_EQ(fader->alpha(), 1.f);
  EXPECT_FALSE(fader->isFading());

  fader->FadeIn();
  EXPECT_TRUE(fader->isFading());
  gazetest::Advance(2.05, 0.05);
  EXPECT_EQ(fader->alpha(), 0.f);
}

TEST_F(ScreenFaderTest, HoldsWhileTheGameIsPaused) {
  fader->FadeOut();
  gazetest::Advance(0.5, 0.05);
  const float before = fader->alpha();
  Time::SetTimeScale(0.f);
  gazetest::Advance(1.0, 0.05);
  EXPECT_EQ(fader->alpha(), before);
}

// The level flow fades out, waits `duration` and fades in again: that
// second request must find the first fade over, at any frame rate.
Routine FadeOutWaitFadeIn(ScreenFader* f) {
  f->FadeOut();
  co_await WaitForSeconds{f->duration};
  f->FadeIn();
}

TEST_F(ScreenFaderTest, ARequestAfterAWaitOfTheDurationIsAccepted) {
  for (double dt : {1.0 / 90, 1.0 / 60, 1.0 / 50, 1.0 / 30, 1.0 / 25, 1.0 / 20}) {
    SCOPED_TRACE(dt);
    owner->StartRoutine(FadeOutWaitFadeIn(fader));
    gazetest::Advance(4.2, dt);
    EXPECT_EQ(fader->alpha(), 0.f) << "the fade back in was dropped";
    ASSERT_FALSE(fader->isFading());
  }
}

TEST_F(ScreenFaderTest, TheAudioFollowsOnlyWhenAsked) {
  fader->FadeOut();
  gazetest::Advance(2.1, 0.05);
  EXPECT_EQ(Audio::masterVolume(), 1.f);

  fader->FadeIn(true);
  gazetest::Advance(1.0, 0.05);
  EXPECT_NEAR(Audio::masterVolume(), 1.f - fader->alpha(), 1e-6f);
  EXPECT_NEAR(Audio::masterVolume(), 0.5f, 0.03f);
  gazetest::Advance(1.1, 0.05);
  EXPECT_EQ(Audio::masterVolume(), 1.f);
}

}  // namespace
}  // namespace gf
