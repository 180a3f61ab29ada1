// A panel carrying FadeOutDeactivate switches off in the frame its fade-out
// completes, every time it is shown again; one without it only goes clear.
#include <gtest/gtest.h>

#include <functional>

#include "game/LevelRig.h"

namespace gf {
namespace {

using testkit::LevelRig;

TEST(FadeOutDeactivateTest, SwitchesThePanelOffWhenItsFadeOutCompletesEachTimeItIsShown) {
  LevelRig rig;
  Engine::Frame(1.0 / 90);
  auto* group = rig.startCanvas->GetComponent<CanvasGroup>();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    rig.menus->FadeInStartCanvas();
    testkit::Advance(1.2);
    ASSERT_EQ(group->alpha, 1.f);
    // Heard after FadeOutDeactivate's own handler, in the same raise.
    int completions = 0;
    bool activeAtCompletion = true;
    auto* fader = rig.startCanvas->GetComponent<PanelFader>();
    Connection heard = fader->FadeOutComplete.Subscribe([&] {
      ++completions;
      activeAtCompletion = rig.startCanvas->activeSelf();
    });
    rig.menus->FadeOutStartCanvas();
    testkit::Advance(1.5);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(activeAtCompletion);
    EXPECT_FALSE(rig.startCanvas->activeSelf());
    EXPECT_EQ(group->alpha, 0.f);
  }
}

TEST(FadeOutDeactivateTest, APanelWithoutItStaysActiveButClear) {
  LevelRig rig;
  rig.pauseCanvas->SetActive(true);
  auto* fader = rig.pauseCanvas->GetComponent<PanelFader>();
  rig.menus->StartRoutine(fader->FadeOut());
  testkit::Advance(1.5);
  EXPECT_TRUE(rig.pauseCanvas->activeSelf());
  EXPECT_EQ(rig.pauseCanvas->GetComponent<CanvasGroup>()->alpha, 0.f);
}

}  // namespace
}  // namespace gf
