// The per-frame gaze: head angles reach the view, over/out come in order and
// once, a target switched off while gazed hears it, and a double click goes
// to the gazed target alone.
#include "gaze/Gaze.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gaze/GazeTarget.h"
#include "gaze/HeadsetInput.h"
#include "gaze/GazeTestKit.h"

namespace gf {
namespace {

class GazeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("gaze");
    s->CreateObject("Input")->AddComponent<HeadsetInput>();
    GameObject* rig = s->CreateObject("Rig");
    rig->transform().localRotation = math::Euler(0.f, 180.f, 0.f);
    head = s->CreateObject("Head", rig);
    head->AddComponent<HeadTracker>();
    head->AddComponent<GazeRaycaster>();
    a = Target(*s, "A");
    b = Target(*s, "B");
    gazetest::Run(std::move(s));
  }
  void TearDown() override { gazetest::Stop(); }

  GazeTarget* Target(Scene& s, const char* name) {
    auto* t = s.CreateObject(name)->AddComponent<GazeTarget>();
    const std::string n = name;
    t->OnOver.Subscribe(this, std::function<void()>([this, n] { log.push_back(n + " over"); }));
    t->OnOut.Subscribe(this, std::function<void()>([this, n] { log.push_back(n + " out"); }));
    t->OnDoubleClick.Subscribe(this, std::function<void()>([this, n] { log.push_back(n + " double"); }));
    return t;
  }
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
  EXPECT_NEAR(local.x, 350.f, 1e-3f);
  EXPECT_NEAR(head->transform().eulerAngles().y, 210.f, 1e-3f);
}

TEST_F(GazeTest, OverAndOutComeOnceAndInOrder) {
  Look(a);
  Look(b);
  Look(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"A over", "A out", "B over", "B out"}));
  EXPECT_EQ(Gaze::current(), nullptr);
  EXPECT_FALSE(a->isOver());
  EXPECT_FALSE(b->isOver());
}

TEST_F(GazeTest, ATargetSwitchedOffWhileGazedGetsOutAndIsForgotten) {
  Look(a);
  a->gameObject().SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"A over", "A out"}));
  EXPECT_EQ(Gaze::current(), nullptr);
  EXPECT_FALSE(a->isOver());
  b->gameObject().SetActive(false);  // not gazed: hears nothing
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(GazeTest, ADoubleClickGoesOnlyToTheGazedTarget) {
  Look(b);
  log.clear();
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
