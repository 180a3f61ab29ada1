// Bars fill in real time under gaze with the touchpad held, empty on any
// interruption, fire once per hold, and wait for a shown panel.
#include "gaze/SelectionBar.h"

#include <gtest/gtest.h>

#include "EventAccess.h"

#include "engine/render/Render.h"
#include "gaze/GazeTarget.h"
#include "gaze/GazeTestKit.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"

namespace gf {
namespace {

// Drives a single bar on a fading panel by setting the gaze target and the touchpad directly, then
// stepping time in frames of 0.05 s. Results are read from the bar's fill, its image, a counter
// raised by its event, and the trace. Gaze and touchpad state persist from frame to frame until
// changed, so the looping tests let go and run a frame before their next case.
constexpr double kDt = 0.05;

class SelectionBarTest : public ::testing::Test {
 public:  // the table's actions reach in through a reference
  // Objects are linked before the scene is handed to the kit. Moving the unique_ptr does not move
  // the Scene, so the raw pointers kept here still point into it.
  void SetUp() override {
    auto s = std::make_unique<Scene>("bars");
    s->CreateObject("Input")->AddComponent<HeadsetInput>();
    panelObj = s->CreateObject("Panel");
    panelObj->AddComponent<CanvasGroup>();
    fader = panelObj->AddComponent<PanelFader>();
    GameObject* b = s->CreateObject("Bar", panelObj);
    target = b->AddComponent<GazeTarget>();
    image = b->AddComponent<Image>();
    bar = b->AddComponent<SelectionBar>();
    bar->fillImage = image;
    bar->panel = fader;
    // The handler captures the fixture and counts each raise in `fired`, which is how tests tell
    // one fill from two.
    test::Keep(bar->BarFilled.Subscribe(std::function<void()>([this] { ++fired; })));
    other = s->CreateObject("Other")->AddComponent<GazeTarget>();
    owner = s->CreateObject("Owner")->AddComponent<gazetest::Owner>();
    gazetest::Run(std::move(s));
    // Attached after the scene starts, so start-up events are not in the stream.
    Trace::SetSink(&trace);
  }
  void TearDown() override { gazetest::Stop(); }

  // This name hides the class Gaze inside the fixture, so the class needs its gf:: prefix here.
  void Gaze(GazeTarget* t) { gf::Gaze::SetCurrentForTest(t); }
  void Hold(bool held) { HeadsetDevice::SetTouchpad(held); }
  void Run(double seconds) { gazetest::Advance(seconds, kDt); }

  std::ostringstream trace;
  GameObject* panelObj = nullptr;
  PanelFader* fader = nullptr;
  GazeTarget* target = nullptr;
  GazeTarget* other = nullptr;
  Image* image = nullptr;
  SelectionBar* bar = nullptr;
  gazetest::Owner* owner = nullptr;
  int fired = 0;
};

// With the time scale at 0, scaled time stands still, so the fill can only come from real time.
TEST_F(SelectionBarTest, FillsInRealTimeWhileTheGameIsPaused) {
  Time::SetTimeScale(0.f);
  Gaze(target);
  Hold(true);
  Run(1.0);
  EXPECT_NEAR(bar->fill(), 0.5f, 0.03f);
  EXPECT_FLOAT_EQ(image->fillAmount, bar->fill());
  EXPECT_EQ(fired, 0);

  // Now 2.1 s in all. Half a bar after 1.0 s means about 2 s for a full one, so this passes the
  // end by a small margin.
  Run(1.1);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(bar->barFilled());
  EXPECT_EQ(bar->fill(), 0.f);  // shows empty again once full
  EXPECT_EQ(image->fillAmount, 0.f);
  EXPECT_EQ(gazetest::Count(trace, "barFilled"), 1);
  EXPECT_NE(trace.str().find("\"path\":\"/Panel/Bar\""), std::string::npos);
}

TEST_F(SelectionBarTest, AnyInterruptionEmptiesTheBarAndTheNextHoldStartsOver) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so each action receives the
    // fixture as an argument.
    void (*interrupt)(SelectionBarTest&);
    void (*resume)(SelectionBarTest&);
  };
  const Case cases[] = {
      {"release", [](SelectionBarTest& t) { t.Hold(false); }, [](SelectionBarTest& t) { t.Hold(true); }},
      {"look away", [](SelectionBarTest& t) { t.Gaze(t.other); }, [](SelectionBarTest& t) { t.Gaze(t.target); }},
      {"panel fades", [](SelectionBarTest& t) { t.fader->SetInvisible(); },
       [](SelectionBarTest& t) { t.fader->SetVisible(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gaze(target);
    Hold(true);
    // About three quarters full. If any of it survived the interruption, the next 1.5 s would
    // bring the total to 3 s and fire the bar too early.
    Run(1.5);
    ASSERT_GT(bar->fill(), 0.7f);
    c.interrupt(*this);
    Run(kDt);
    EXPECT_EQ(bar->fill(), 0.f);
    EXPECT_EQ(image->fillAmount, 0.f);
    c.resume(*this);
    Run(1.5);
    EXPECT_EQ(fired, 0) << "the earlier hold must not count";
    // 1.5 + 0.6 = 2.1 s since the hold resumed, just over one full fill.
    Run(0.6);
    EXPECT_EQ(fired, 1);
    fired = 0;
    Hold(false);
    Run(kDt);
  }
}

TEST_F(SelectionBarTest, OneLongHoldFiresOnceAndAReleaseOrGlanceAwayArmsItAgain) {
  Gaze(target);
  Hold(true);
  // Three times a full fill, so a bar that started over without a release would fire more than
  // once.
  Run(6.0);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(bar->fill(), 0.f);  // stays empty while it waits for the release

  Hold(false);
  Run(kDt);
  Hold(true);
  Run(2.1);
  EXPECT_EQ(fired, 2);

  // The touchpad stays held here, so looking away is enough by itself to arm the bar again.
  Gaze(other);
  Run(kDt);
  Gaze(target);
  Run(2.1);
  EXPECT_EQ(fired, 3);
}

TEST_F(SelectionBarTest, WaitUntilFilledIgnoresAnEarlierFillAndEndsWithTheNextOne) {
  Gaze(target);
  Hold(true);
  Run(2.1);
  ASSERT_TRUE(bar->barFilled());
  Hold(false);
  Run(kDt);

  // The flag is checked before another frame runs, so it must be cleared as the wait starts;
  // otherwise the old fill would end the wait at once.
  RoutineHandle wait = owner->StartRoutine(bar->WaitUntilFilled());
  EXPECT_FALSE(bar->barFilled());
  Run(1.0);
  EXPECT_TRUE(wait.running());

  Hold(true);
  Run(1.9);
  EXPECT_TRUE(wait.running());
  // Steps one frame at a time and stops in the frame that raises the second event. A longer run
  // would hide a wait that ended some frames late. The limit of 10 frames keeps a bar that never
  // fills from hanging the test.
  for (int i = 0; i < 10 && fired < 2; ++i) Run(kDt);
  ASSERT_EQ(fired, 2);
  EXPECT_TRUE(wait.done()) << "ends in the frame the bar fills";
}

TEST_F(SelectionBarTest, IsGazeableOnlyWhileItsPanelIsActiveAndFullyShown) {
  struct Case {
    const char* name;
    bool active;
    float alpha;
    bool gazeable;
  };
  const Case cases[] = {
      {"shown", true, 1.f, true},
      {"fading", true, 0.99f, false},
      {"transparent", true, 0.f, false},
      {"inactive", false, 1.f, false},
  };
  Gaze(target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panelObj->SetActive(c.active);
    panelObj->GetComponent<CanvasGroup>()->alpha = c.alpha;
    EXPECT_EQ(bar->gazeable(), c.gazeable);
    // A bar under an inactive panel is checked through gazeable() alone. This row comes last, so
    // the panel stays inactive for the check after the loop.
    if (!c.active) continue;
    Gaze(target);
    Hold(true);
    Run(2.1);
    EXPECT_EQ(fired, c.gazeable ? 1 : 0);
    fired = 0;
    Hold(false);
    Run(kDt);
  }
  // The panel is still inactive here, so a true result shows that an unlinked bar skips the panel
  // check altogether.
  bar->panel = nullptr;
  EXPECT_TRUE(bar->gazeable()) << "an unlinked bar is always gazeable";
}

}  // namespace
}  // namespace gf
