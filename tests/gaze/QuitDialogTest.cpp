// The quit confirmation: shown in front of the view only with a headset,
// quitting only through its quit bar, cancel hides it.
#include "gaze/QuitDialog.h"

#include <gtest/gtest.h>

#include "EventAccess.h"

#include "gaze/GazeTestKit.h"
#include "gaze/SelectionBar.h"

namespace gf {
namespace {

// Drives the quit dialog without gaze or touch: requests go through the static call, and the bars'
// BarFilled events are raised directly. The dialog answers both at once, so no frames are stepped
// between an action and its check. Results are read from the panel, the application's quit flag
// and the captured trace.
class QuitDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("quit");
    view = s->CreateObject("Head");
    view->transform().SetLocalPosition(Vec3(1.f, 2.f, 3.f));
    view->transform().SetLocalRotation(math::Euler(0.f, 90.f, 0.f));  // looking along +X
    GameObject* host = s->CreateObject("Quit");
    dialog = host->AddComponent<QuitDialog>();
    panel = s->CreateObject("Panel", host);  // left active: the dialog hides it
    dialog->panel = panel;
    dialog->view = &view->transform();
    dialog->quitBar = s->CreateObject("QuitBar", panel)->AddComponent<SelectionBar>();
    dialog->cancelBar = s->CreateObject("CancelBar", panel)->AddComponent<SelectionBar>();
    gazetest::Run(std::move(s));
    // Set after Run, so lines traced while the scene is adopted are not captured. Stop clears the
    // sink before this stream is destroyed.
    Trace::SetSink(&trace);
  }
  void TearDown() override { gazetest::Stop(); }

  std::ostringstream trace;
  GameObject* view = nullptr;
  GameObject* panel = nullptr;
  QuitDialog* dialog = nullptr;
};

TEST_F(QuitDialogTest, ARequestShowsThePanelOnlyWhenAHeadsetIsPresent) {
  ASSERT_FALSE(dialog->isShowing());
  struct Case {
    const char* name;
    bool present;
  };
  // The case without a headset goes first because the trace is never cleared: its count must still
  // be 0, then 1.
  for (const Case c : {Case{"no headset", false}, Case{"headset", true}}) {
    SCOPED_TRACE(c.name);
    HeadsetDevice::SetPresent(c.present);
    QuitDialog::Request();
    EXPECT_EQ(dialog->isShowing(), c.present);
    EXPECT_EQ(gazetest::Count(trace, "quitDialog"), c.present ? 1 : 0);
  }
  const Transform& p = panel->transform();
  // The view looks along +X from (1, 2, 3), so the panel's distance is added to x alone.
  EXPECT_NEAR(glm::length(p.position() - Vec3(1.f + dialog->distance, 2.f, 3.f)), 0.f, 1e-4f);
  EXPECT_NEAR(glm::length(p.forward() - Vec3(1.f, 0.f, 0.f)), 0.f, 1e-4f) << "the front (-Z) faces back at the view";
  EXPECT_FALSE(Application::quitRequested());
}

TEST_F(QuitDialogTest, QuitBarEndsTheProgramAndCancelBarHidesThePanel) {
  QuitDialog::Request();
  test::Raise(dialog->cancelBar->BarFilled);
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_FALSE(Application::quitRequested());

  // Asking again after a cancel shows that the dialog can be used more than once.
  QuitDialog::Request();
  test::Raise(dialog->quitBar->BarFilled);
  EXPECT_TRUE(Application::quitRequested());
  // Count matches the closing quote too, so the two "quitDialog" lines are not taken for "quit".
  EXPECT_EQ(gazetest::Count(trace, "quit"), 1);
}

TEST_F(QuitDialogTest, NothingAnswersWhileTheDialogIsSwitchedOff) {
  dialog->gameObject().SetActive(false);
  QuitDialog::Request();
  EXPECT_EQ(gazetest::Count(trace, "quitDialog"), 0);
  // Raised by hand, the event fires although the bar sits under the inactive object, so it is the
  // dialog that must ignore it.
  test::Raise(dialog->quitBar->BarFilled);
  EXPECT_FALSE(Application::quitRequested());
}

}  // namespace
}  // namespace gf
