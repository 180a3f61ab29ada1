// A collectible: registers on every enable, and when hit counts itself,
// plays its clip on the GameManager's audio source and disappears.
#include <gtest/gtest.h>

#include "engine/prefs/Prefs.h"
#include "game/LevelRig.h"

namespace gf {
namespace {

using testkit::LevelRig;

TEST(TriggerObjectTest, RegistersEachTimeItIsEnabled) {
  LevelRig rig(2);
  Engine::Frame(1.0 / 90);
  rig.levelRoot->SetActive(true);
  EXPECT_EQ(rig.gm->objectsToCollect, 2);
  rig.pickups[0]->gameObject().SetActive(false);
  rig.pickups[0]->gameObject().SetActive(true);
  EXPECT_EQ(rig.gm->objectsToCollect, 3);
  EXPECT_EQ(rig.countText->text(), "0/3");
}

TEST(TriggerObjectTest, AHitCountsPlaysThePickUpOnTheGameManagerAndHidesIt) {
  Prefs::OpenInMemory();
  LevelRig rig(2);
  Engine::Frame(1.0 / 90);
  rig.gm->StartLevel(1);
  rig.pickups[0]->ObjectHit();
  auto* source = rig.gmObject->GetComponent<AudioSource>();
  EXPECT_EQ(rig.gm->objectsCollected, 1);
  EXPECT_EQ(rig.gm->objectsToCollect, 2);  // still counted once hidden
  EXPECT_EQ(source->clip, AudioClips::Get("pickup"));
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FALSE(rig.pickups[0]->gameObject().activeSelf());
  GameManager::gameState() = 0;
}

}  // namespace
}  // namespace gf
