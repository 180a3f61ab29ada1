// The per-frame gaze: head angles reach the view, over/out come in order and
// once, a target switched off while gazed hears it, and a double click goes
// to the gazed target alone.
#include "gaze/Gaze.h"

#include <gtest/gtest.h>

#include "EventAccess.h"

#include <string>
#include <vector>

#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneLoader.h"
#include "gaze/GazeTarget.h"
#include "gaze/GazeTestKit.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"
#include "gaze/QuitDialog.h"
#include "gaze/SelectionBar.h"

namespace gf {
namespace {

// Tests the gaze from three sides: with the gazed target set by hand, with a kit loaded from scene
// text, and with rays cast at colliders. A scene is built or loaded, handed to gazetest::Run, and
// then driven by changing the simulated headset or the gaze and stepping frames. Once handed over,
// the scene belongs to the scene manager, so raw pointers kept by a fixture or test hold good
// until gazetest::Stop unloads it.
class GazeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("gaze");
    s->CreateObject("Input")->AddComponent<HeadsetInput>();
    GameObject* rig = s->CreateObject("Rig");
    // Half a turn on the parent keeps local and world yaw apart, so a tracker that wrote world
    // angles would be noticed.
    rig->transform().SetLocalRotation(math::Euler(0.f, 180.f, 0.f));
    head = s->CreateObject("Head", rig);
    head->AddComponent<HeadTracker>();
    head->AddComponent<GazeRaycaster>();
    a = Target(*s, "A");
    b = Target(*s, "B");
    gazetest::Run(std::move(s));
  }
  void TearDown() override { gazetest::Stop(); }

  // The handlers write into the fixture's one log, so the order of events across both targets can
  // be compared. The name is copied into each handler as a string.
  GazeTarget* Target(Scene& s, const char* name) {
    auto* t = s.CreateObject(name)->AddComponent<GazeTarget>();
    const std::string n = name;
    test::Keep(t->OnOver.Subscribe(std::function<void()>([this, n] { log.push_back(n + " over"); })));
    test::Keep(t->OnOut.Subscribe(std::function<void()>([this, n] { log.push_back(n + " out"); })));
    test::Keep(t->OnDoubleClick.Subscribe(std::function<void()>([this, n] { log.push_back(n + " double"); })));
    return t;
  }
  // These targets have no colliders for a ray to find, so the gaze is set directly. Running three
  // frames rather than one would expose an event that repeats while the gaze rests.
  void Look(GazeTarget* t) {
    Gaze::SetCurrentForTest(t);
    gazetest::Frames(3);
  }

  GameObject* head = nullptr;
  GazeTarget *a = nullptr, *b = nullptr;
  std::vector<std::string> log;
};

TEST_F(GazeTest, HeadAnglesTurnTheViewOnTopOfTheRig) {
  HeadsetDevice::SetHead(30.f, -10.f);
  gazetest::Frames(1);
  const Vec3 local = head->transform().localEulerAngles();
  EXPECT_NEAR(local.y, 30.f, 1e-3f);
  // Angles read back in the range 0 to 360, so a pitch of -10 appears as 350.
  EXPECT_NEAR(local.x, 350.f, 1e-3f);
  // The rig's 180 plus the head's 30 gives 210.
  EXPECT_NEAR(head->transform().eulerAngles().y, 210.f, 1e-3f);
}

TEST_F(GazeTest, OverAndOutComeOnceAndInOrder) {
  Look(a);
  Look(b);
  Look(nullptr);
  // The old target's out must come before the new target's over, and looking at nothing still owes
  // B its out.
  EXPECT_EQ(log, (std::vector<std::string>{"A over", "A out", "B over", "B out"}));
  EXPECT_EQ(Gaze::current(), nullptr);
  EXPECT_FALSE(a->isOver());
  EXPECT_FALSE(b->isOver());
}

TEST_F(GazeTest, ATargetSwitchedOffWhileGazedGetsOutAndIsForgotten) {
  Look(a);
  a->gameObject().SetActive(false);
  // No frame has run since the object was switched off, so the out has to come from the switching
  // off itself.
  EXPECT_EQ(log, (std::vector<std::string>{"A over", "A out"}));
  EXPECT_EQ(Gaze::current(), nullptr);
  EXPECT_FALSE(a->isOver());
  b->gameObject().SetActive(false);  // not gazed: hears nothing
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(GazeTest, ADoubleClickGoesOnlyToTheGazedTarget) {
  Look(b);
  // Drops the "B over" from looking, leaving just what the taps cause.
  log.clear();
  // Two frames down and two up put the releases four frames apart, about 0.044 s at 90 frames a
  // second, quick enough for a double click.
  for (int tap = 0; tap < 2; ++tap) {
    HeadsetDevice::SetTouchpad(true);
    gazetest::Frames(2);
    HeadsetDevice::SetTouchpad(false);
    gazetest::Frames(2);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"B double"}));
}

}  // namespace
}  // namespace gf

namespace gf {
namespace {

// Every component of the kit can be named in a scene file, with its
// references bound by type, and the wired scene answers the gaze.
TEST(GazeSceneFileTest, TheWholeKitLoadsFromASceneFileAndWorks) {
  const char* text = R"({"name": "kit", "objects": [
    {"name": "Input", "components": [{"type": "HeadsetInput"}]},
    {"name": "Head", "components": [{"type": "HeadTracker"}, {"type": "GazeRaycaster", "maxDistance": 50},
                                    {"type": "ScreenFader", "duration": 1.5}]},
    {"name": "Reticle", "components": [{"type": "Reticle", "view": "@/Head"}, {"type": "MeshRenderer"}]},
    {"name": "Quit", "components": [{"type": "QuitDialog", "panel": "@/Quit/Panel", "view": "@/Head",
                                     "quitBar": "@/Quit/Panel/QuitBar", "cancelBar": "@/Quit/Panel/CancelBar"}],
     "children": [{"name": "Panel", "active": false,
                   "components": [{"type": "CanvasGroup"}, {"type": "PanelFader", "speed": 2}],
                   "children": [
       {"name": "QuitBar", "components": [{"type": "GazeTarget"}, {"type": "Image"},
         {"type": "SelectionBar", "duration": 1, "fillImage": "@/Quit/Panel/QuitBar", "panel": "@/Quit/Panel",
          "input": "@/Input", "tick": "clip:tick"}]},
       {"name": "CancelBar", "components": [{"type": "GazeTarget"}, {"type": "SelectionBar"}]}]}]}]})";
  std::string error;
  std::unique_ptr<Scene> scene = SceneLoader::LoadText(text, "kit.json", error);
  ASSERT_TRUE(scene) << error;
  GameObject* quitBarObj = scene->FindPath("/Quit/Panel/QuitBar");
  auto* bar = quitBarObj->GetComponent<SelectionBar>();
  // One path can serve different field types: "@/Quit/Panel" gives this field the panel's
  // PanelFader, while the path to QuitBar gives fillImage that object's Image.
  EXPECT_EQ(bar->panel, scene->FindPath("/Quit/Panel")->GetComponent<PanelFader>());
  EXPECT_EQ(bar->fillImage, quitBarObj->GetComponent<Image>());
  // The move passes on ownership and leaves the objects where they are, so quitBarObj is still
  // usable below.
  gazetest::Run(std::move(scene));

  QuitDialog::Request();
  gazetest::Frames(1);
  Gaze::SetCurrentForTest(quitBarObj->GetComponent<GazeTarget>());
  HeadsetDevice::SetTouchpad(true);
  // 1.2 s in steps of 0.05 s is 24 frames, which outlasts the bar's duration of 1 with the
  // touchpad held throughout.
  gazetest::Advance(1.2, 0.05);
  EXPECT_TRUE(Application::quitRequested());
  // A plain TEST has no TearDown, so the scene is unloaded by hand.
  gazetest::Stop();
}

}  // namespace
}  // namespace gf

namespace gf {
namespace {

// Through real raycasts: what the head looks at, what blocks it, and what
// the raycaster's layer mask and reach leave out.
class GazeRayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("ray");
    s->CreateObject("Input")->AddComponent<HeadsetInput>();
    GameObject* rig = s->CreateObject("Rig");
    rig->transform().SetLocalPosition(Vec3(0.f, 1.f, 0.f));
    GameObject* head = s->CreateObject("Head", rig);
    head->AddComponent<HeadTracker>();
    caster = head->AddComponent<GazeRaycaster>();
    GameObject* t = s->CreateObject("Target");
    t->transform().SetLocalPosition(Vec3(0.f, 1.f, 10.f));
    // A layer of its own lets a case mask out the target by clearing one bit.
    t->layer = 5;
    t->AddComponent<SphereCollider>()->radius = 1.f;
    target = t->AddComponent<GazeTarget>();
    blocker = s->CreateObject("Blocker");
    blocker->transform().SetLocalPosition(Vec3(0.f, 1.f, 4.f));
    blocker->AddComponent<BoxCollider>()->size = Vec3(2.f, 2.f, 0.1f);
    blocker->SetActiveSelfNoNotify(false);
    gazetest::Run(std::move(s));
  }
  void TearDown() override { gazetest::Stop(); }

  GazeRaycaster* caster = nullptr;
  GazeTarget* target = nullptr;
  GameObject* blocker = nullptr;
};

TEST_F(GazeRayTest, LookingAtATargetAndAwayGivesOverThenOut) {
  // The handlers refer to these locals, but the scene lives on until TearDown, after the test body
  // has returned.
  int overs = 0, outs = 0;
  test::Keep(target->OnOver.Subscribe(std::function<void()>([&] { ++overs; })));
  test::Keep(target->OnOut.Subscribe(std::function<void()>([&] { ++outs; })));
  gazetest::Frames(3);
  EXPECT_EQ(Gaze::current(), target);
  // The sphere's centre is 10 away and its radius is 1, so the ray meets the near side at 9.
  EXPECT_NEAR(Gaze::hitDistance(), 9.f, 1e-3f);
  EXPECT_NEAR(glm::length(Gaze::hitPoint() - Vec3(0.f, 1.f, 9.f)), 0.f, 1e-3f);

  HeadsetDevice::SetHead(90.f, 0.f);
  gazetest::Frames(3);
  EXPECT_EQ(Gaze::current(), nullptr);
  EXPECT_FALSE(Gaze::hasHit());
  // Three degrees each way is about 4.2 degrees off centre, and a sphere of radius 1 at distance
  // 10 spans about 5.7.
  HeadsetDevice::SetHead(3.f, -3.f);  // still on the sphere's edge
  gazetest::Frames(1);
  EXPECT_EQ(Gaze::current(), target);
  EXPECT_EQ(overs, 2);
  EXPECT_EQ(outs, 1);
  test::DropKept();  // before the counters go
}

TEST_F(GazeRayTest, BlockersMasksAndReachHideTheTarget) {
  struct Case {
    const char* name;
    bool blocker;
    int layerMask;
    float maxDistance;
    // These differ for the blocker: the ray hits something, yet no target is gazed.
    bool gazed, hit;
  };
  // A mask of -1 has every layer's bit set, and a reach of 8 stops short of the sphere's near side
  // at 9.
  const Case cases[] = {
      {"clear view", false, -1, 500.f, true, true},
      {"collider without a target in front", true, -1, 500.f, false, true},
      {"target's layer masked out", false, ~(1 << 5), 500.f, false, false},
      {"beyond reach", false, -1, 8.f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three settings are written for each case, so nothing carries over from the one before.
    blocker->SetActive(c.blocker);
    caster->layerMask = c.layerMask;
    caster->maxDistance = c.maxDistance;
    gazetest::Frames(1);
    EXPECT_EQ(Gaze::current() == target, c.gazed);
    EXPECT_EQ(target->isOver(), c.gazed);
    EXPECT_EQ(Gaze::hasHit(), c.hit);
    if (c.blocker) {
      // The box is centred at 4 and 0.1 thick, so its near face is at 4 - 0.05 = 3.95.
      EXPECT_NEAR(Gaze::hitDistance(), 3.95f, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace gf
