// Panel fades: alpha moves by speed per scaled second, a fade-out reports
// once when fully transparent, and a panel can be made transparent before it
// was ever shown.
#include "gaze/PanelFader.h"

#include <gtest/gtest.h>

#include "EventAccess.h"

#include "engine/render/Render.h"
#include "gaze/GazeTestKit.h"

namespace gf {
namespace {

constexpr double kDt = 0.0625;  // exact in binary, so alphas compare exactly

class PanelFaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("panels");
    owner = s->CreateObject("Menu")->AddComponent<gazetest::Owner>();
    panel = s->CreateObject("Panel");
    group = panel->AddComponent<CanvasGroup>();
    fader = panel->AddComponent<PanelFader>();
    test::Keep(fader->FadeOutComplete.Subscribe(std::function<void()>([this] { ++completes; })));
    hidden = s->CreateObject("Hidden");
    hidden->SetActiveSelfNoNotify(false);
    hidden->AddComponent<CanvasGroup>();
    hiddenFader = hidden->AddComponent<PanelFader>();
    gazetest::Run(std::move(s));
    gazetest::Frames(1, kDt);  // so deltaTime reads kDt when a fade starts
  }
  void TearDown() override { gazetest::Stop(); }

  gazetest::Owner* owner = nullptr;
  GameObject* panel = nullptr;
  GameObject* hidden = nullptr;
  CanvasGroup* group = nullptr;
  PanelFader* fader = nullptr;
  PanelFader* hiddenFader = nullptr;
  int completes = 0;
};

TEST_F(PanelFaderTest, AlphaMovesBySpeedPerScaledSecond) {
  struct Case {
    const char* name;
    float speed, timeScale;
    int frames;
    float alpha;  // the first step runs as the fade starts: frames + 1 steps
  };
  const Case cases[] = {
      {"default speed", 1.f, 1.f, 3, 0.25f},
      {"double speed", 2.f, 1.f, 3, 0.5f},
      {"clamped at one", 2.f, 1.f, 20, 1.f},
      {"held while paused", 1.f, 0.f, 10, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fader->SetInvisible();
    fader->speed = c.speed;
    Time::SetTimeScale(c.timeScale);
    gazetest::Frames(1, kDt);
    owner->StartRoutine(fader->FadeIn());
    gazetest::Frames(c.frames, kDt);
    EXPECT_NEAR(group->alpha, c.alpha, 1e-5f);
    EXPECT_EQ(fader->IsVisible(), c.alpha >= 1.f);
    owner->StopAllRoutines();
    Time::SetTimeScale(1.f);
  }
}

TEST_F(PanelFaderTest, FadeOutReportsOnceWhenFullyTransparent) {
  fader->speed = 4.f;  // a quarter a frame
  RoutineHandle fade = owner->StartRoutine(fader->FadeOut());
  gazetest::Frames(2, kDt);
  EXPECT_EQ(group->alpha, 0.25f);
  EXPECT_EQ(completes, 0);
  gazetest::Frames(1, kDt);
  EXPECT_EQ(group->alpha, 0.f);
  gazetest::Frames(1, kDt);  // the loop sees the zero on its next step
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(fade.done());
  gazetest::Frames(10, kDt);
  EXPECT_EQ(completes, 1);
}

TEST_F(PanelFaderTest, AnInvisiblePanelStaysInvisibleWhenItsObjectIsFirstShown) {
  hiddenFader->SetInvisible();
  hidden->SetActive(true);
  EXPECT_EQ(hiddenFader->alpha(), 0.f);
  EXPECT_FALSE(hiddenFader->IsVisible());
}

}  // namespace
}  // namespace gf
