// The level roster: showing a level enables each of its objects exactly
// once, including the ones the last run switched off; hiding it leaves every
// child's own flag alone.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Scene.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

// Counts its own OnEnable calls, so a test can tell an object enabled twice from one enabled once,
// which the active flags cannot show.
struct EnableCounter : Component {
  int enables = 0;
  void OnEnable() override { ++enables; }
};

class LevelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("levels");
    GameObject* host = s->CreateObject("GameManager");
    roster = host->AddComponent<LevelManager>();
    for (int n = 1; n <= 2; ++n) {
      GameObject* root = s->CreateObject("Level" + std::to_string(n));
      // Switched off before any children exist and before the scene runs, so the pickups' counters
      // are still 0 when a test first calls ActivateLevel.
      root->SetActive(false);
      auto* d = root->AddComponent<LevelDetails>();
      d->levelNumber = n;
      d->goldTimeScore = 10.f * n;
      d->silverTimeScore = 20.f * n;
      d->bronzeTimeScore = 30.f * n;
      roster->level.push_back(d);
    }
    // Only level 1 gets objects. Its group puts the pickups two levels below the root, so
    // activation has to reach deeper than direct children.
    GameObject* level1 = &roster->level[0]->gameObject();
    GameObject* group = s->CreateObject("Group", level1);
    for (int i = 0; i < 3; ++i)
      pickups.push_back(s->CreateObject("Pickup" + std::to_string(i), group)->AddComponent<EnableCounter>());
    placedInactive = s->CreateObject("Hidden", group);
    // Its own flag is off, so enabling the root alone would not bring it back. It is the fourth
    // entry in pickups.
    placedInactive->SetActive(false);
    pickups.push_back(placedInactive->AddComponent<EnableCounter>());
    // The scene is handed over here, and the raw pointers kept by the fixture are good only until
    // TearDown unloads it.
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }

  int TotalEnables() const {
    int n = 0;
    for (auto* p : pickups) n += p->enables;
    return n;
  }

  LevelManager* roster = nullptr;
  std::vector<EnableCounter*> pickups;
  GameObject* placedInactive = nullptr;
};

TEST_F(LevelManagerTest, ActivateLevelEnablesEveryObjectOnceIncludingInactiveOnes) {
  // Takes the level number, so 1 means roster->level[0], whereas GetGoldSilverBronzeScores takes
  // the position itself.
  roster->ActivateLevel(1);
  for (auto* p : pickups) {
    EXPECT_TRUE(p->gameObject().activeInHierarchy()) << p->gameObject().Path();
    EXPECT_EQ(p->enables, 1) << p->gameObject().Path();
  }
  EXPECT_FALSE(roster->level[1]->gameObject().activeSelf());
}

TEST_F(LevelManagerTest, ReplayBringsBackCollectedObjectsAndCountsEachOnceMore) {
  roster->ActivateLevel(1);
  pickups[0]->gameObject().SetActive(false);  // taken during the run
  pickups[2]->gameObject().SetActive(false);
  roster->DeactivateLevel(1);

  EXPECT_FALSE(roster->level[0]->gameObject().activeSelf());
  // Pickup 1 was not taken, so it is hidden only through its inactive root, while pickup 0 is off
  // by its own flag as well.
  EXPECT_FALSE(pickups[1]->gameObject().activeInHierarchy());
  EXPECT_TRUE(pickups[1]->gameObject().activeSelf());  // own flags kept
  EXPECT_FALSE(pickups[0]->gameObject().activeSelf());

  roster->ActivateLevel(1);
  // Three pickups and the hidden one, enabled once in each of two runs. The total alone could hide
  // one object counted three times and another once, so each is checked too.
  EXPECT_EQ(TotalEnables(), 8);  // 4 per run
  for (auto* p : pickups) EXPECT_EQ(p->enables, 2) << p->gameObject().Path();
}

TEST_F(LevelManagerTest, MedalTimesAreAddressedByRosterPosition) {
  EXPECT_EQ(roster->GetGoldSilverBronzeScores(0), (std::array<float, 3>{10.f, 20.f, 30.f}));
  EXPECT_EQ(roster->GetGoldSilverBronzeScores(1), (std::array<float, 3>{20.f, 40.f, 60.f}));
}

}  // namespace
}  // namespace gf
