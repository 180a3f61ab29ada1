// The HUD's cues about the level's collectibles, in the level rig: the
// pointer shows only while none is in view and points across the view toward
// the nearest; a pick-up bursts where the gem was and flashes the count.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/Trace.h"
#include "engine/prefs/Prefs.h"
#include "game/LevelRig.h"
#include "play/CollectibleCues.h"

namespace gf {
namespace {

using testkit::LevelRig;

class CollectibleCuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::OpenInMemory();
    GameManager::gameState() = 0;
    Engine::Frame(1.0 / 90);
    GameObject* pointerObject = SceneManager::current()->CreateObject("Pointer", rig.head);
    pointer = pointerObject->AddComponent<MeshRenderer>();
    burst = SceneManager::current()->CreateObject("Burst")->AddComponent<MeshRenderer>();
    burst->shader = "burst";
    cues = rig.gmObject->AddComponent<CollectibleCues>();
    cues->gameManager = rig.gm;
    cues->levelManager = rig.levels;
    cues->view = rig.head->GetComponent<Camera>();
    cues->pointer = pointer;
    cues->burst = burst;
    cues->countLabel = rig.countText;
    whoosh = SceneManager::current()->CreateObject("Whoosh")->AddComponent<AudioSource>();
    whoosh->clip = AudioClips::Get("whoosh");
    cues->whoosh = whoosh;
    rig.gm->StartLevel(1);
    GameManager::gameState() = 1;
  }
  void TearDown() override { GameManager::gameState() = 0; }

  void Look(float yaw) { rig.head->transform().SetRotation(math::Euler(0.f, yaw, 0.f)); }
  // Where the pointer is, in the head's own axes.
  Vec3 PointerInView() const {
    const Transform& h = rig.head->transform();
    return glm::conjugate(h.rotation()) * (pointer->transform().position() - h.position());
  }

  LevelRig rig{3};
  MeshRenderer *pointer = nullptr, *burst = nullptr;
  AudioSource* whoosh = nullptr;
  CollectibleCues* cues = nullptr;
};

TEST_F(CollectibleCuesTest, PointerShowsOnlyWhileNoGemIsInViewAndPointsTowardTheNearest) {
  struct Row {
    float yaw;
    bool shown;
    float side;  // sign of the pointer's place across the view: -1 left, +1 right, 0 below
  } rows[] = {{0.f, false, 0.f}, {90.f, true, -1.f}, {-90.f, true, 1.f}, {180.f, true, 0.f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.yaw);
    Look(row.yaw);
    Engine::Frame(1.0 / 90);
    ASSERT_EQ(pointer->enabled, row.shown);
    if (!row.shown) continue;
    const Vec3 at = PointerInView();
    EXPECT_NEAR(at.z, cues->pointerDistance, 1e-3f);
    if (row.side == 0.f) {
      EXPECT_LT(at.y, -0.2f);
    } else {
      EXPECT_GT(at.x * row.side, 0.2f);
      EXPECT_NEAR(at.y, 0.f, 1e-3f);
    }
    // The arrow's own +Z runs the same way across the view.
    const Vec3 along = glm::conjugate(rig.head->transform().rotation()) * pointer->transform().forward();
    EXPECT_NEAR(along.z, 0.f, 1e-3f);
    EXPECT_GT(glm::dot(Vec2(along), Vec2(at)), 0.f);
  }

  // Outside play it never shows.
  GameManager::gameState() = 0;
  Engine::Frame(1.0 / 90);
  EXPECT_FALSE(pointer->enabled);
}

TEST_F(CollectibleCuesTest, APickUpBurstsWhereTheGemWasAndFlashesTheCount) {
  Engine::Frame(1.0 / 90);
  const Vec3 labelScale = rig.countText->transform().localScale();
  EXPECT_EQ(burst->color.a, 0.f);
  const Vec3 gem = rig.pickups[1]->transform().position();
  rig.Touch(rig.pickups[1]);
  Engine::Frame(1.0 / 90);
  EXPECT_GT(burst->color.a, 1.f);
  EXPECT_NEAR(glm::length(burst->transform().position() - gem), 0.f, 1e-4f);
  EXPECT_GT(rig.countText->transform().localScale().x, labelScale.x * 1.3f);

  testkit::Advance(1.0);
  EXPECT_EQ(burst->color.a, 0.f);
  EXPECT_NEAR(rig.countText->transform().localScale().x, labelScale.x, 1e-5f);
}

// The rig's gems sit on the z axis at 6, 10 and 14; the ship flies along z
// at `x` to the side, and the trace counts the whooshes' plays.
TEST_F(CollectibleCuesTest, AFastClosePassWhooshesOnceAGemAndAFarOrSlowOneNever) {
  struct Row {
    float x, speed;
    int whooshes;
  } rows[] = {{2.5f, 20.f, 3}, {7.f, 20.f, 0}, {2.5f, 3.f, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << " m aside at " << row.speed << " m/s");
    std::ostringstream trace;
    Trace::SetSink(&trace);
    rig.player->transform().SetLocalPosition(Vec3(row.x, 0.f, -6.f));
    rig.body->SetVelocity(Vec3(0.f, 0.f, row.speed));
    testkit::Advance(30.0 / row.speed);
    rig.body->SetVelocity(Vec3(0.f));
    Trace::SetSink(nullptr);
    int plays = 0;
    std::istringstream lines(trace.str());
    for (std::string line; std::getline(lines, line);)
      if (line.find("\"clip\":\"whoosh\"") != std::string::npos && line.find("\"play\"") != std::string::npos) ++plays;
    EXPECT_EQ(plays, row.whooshes);
  }
}

TEST_F(CollectibleCuesTest, LeavingTheLevelMakesNoBurst) {
  Engine::Frame(1.0 / 90);
  GameManager::gameState() = 0;
  rig.levels->DeactivateLevel(1);
  Engine::Frame(1.0 / 90);
  EXPECT_EQ(burst->color.a, 0.f);
}

}  // namespace
}  // namespace gf
