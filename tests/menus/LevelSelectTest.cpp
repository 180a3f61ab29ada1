// Level cards: the shared labels follow the gazed card, the medal bars
// follow the stored tier, a filled card asks the menu for its level.
#include <gtest/gtest.h>

#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "gaze/GazeTarget.h"
#include "gaze/GazeTestKit.h"
#include "gaze/SelectionBar.h"
#include "menus/LevelInfo.h"
#include "menus/LevelProgressBars.h"
#include "menus/LevelSelectManager.h"
#include "play/HighScoreManager.h"
#include "play/LevelDetails.h"

namespace gf {
namespace {

// Builds a panel of level cards with medal bars and two shared labels, and starts the scene with
// the panel switched off. Switching it on makes the cards copy their medal times and the bars read
// the stored tier, so tests write preferences first and activate the panel afterwards. From then
// on, gazing at a card and running a frame makes the manager write that card's times into the
// labels. The scene owns the objects, so the pointers kept here serve only until it is stopped.
struct CardRig {
  std::vector<LevelInfo*> cards;
  std::vector<LevelProgressBars*> bars;
  std::vector<LevelDetails*> details;
  LevelSelectManager* lsm;
  Text *score, *medals;
  GameObject* panel;

  explicit CardRig(int n) {
    auto sp = std::make_unique<Scene>("cards");
    Scene& s = *sp;
    GameObject* levels = s.CreateObject("Levels");
    // The details are made before the cards, since each card is linked to its own entry below.
    for (int i = 1; i <= n; ++i) {
      auto* d = s.CreateObject("Level" + std::to_string(i), levels)->AddComponent<LevelDetails>();
      d->levelNumber = i;
      // Times grow with the level number, so a label shows which level it came from: level 2 gives
      // 20, 30 and 40.
      d->goldTimeScore = 10.f * i;
      d->silverTimeScore = 15.f * i;
      d->bronzeTimeScore = 20.f * i;
      details.push_back(d);
    }
    panel = s.CreateObject("LevelSelect");
    for (int i = 1; i <= n; ++i) {
      GameObject* c = s.CreateObject("Level" + std::to_string(i), panel);
      c->AddComponent<GazeTarget>();
      c->AddComponent<SelectionBar>();
      auto* info = c->AddComponent<LevelInfo>();
      info->levelNumber = i;
      // Levels count from 1 and the vector from 0, so card 1 takes details[0].
      info->levelDetails = details[static_cast<size_t>(i - 1)];
      auto* pb = c->AddComponent<LevelProgressBars>();
      pb->levelInfo = info;
      pb->barEmpty = Sprite::Get("bar_empty");
      pb->barFilled = Sprite::Get("bar_filled");
      pb->bar01 = s.CreateObject("Bar01", c)->AddComponent<Image>();
      pb->bar02 = s.CreateObject("Bar02", c)->AddComponent<Image>();
      pb->bar03 = s.CreateObject("Bar03", c)->AddComponent<Image>();
      cards.push_back(info);
      bars.push_back(pb);
    }
    lsm = panel->AddComponent<LevelSelectManager>();
    lsm->levels = cards;
    score = s.CreateObject("Score", panel)->AddComponent<Text>();
    medals = s.CreateObject("Medals", panel)->AddComponent<Text>();
    lsm->scoreInfoText = score;
    lsm->achievementInfoText = medals;
    // Switched off before the scene starts, so that the cards are first enabled when a test
    // activates the panel, after it has set up what they read.
    panel->SetActive(false);
    gazetest::Run(std::move(sp));
  }
};

class LevelSelectTest : public ::testing::Test {
 protected:
  void SetUp() override { Prefs::OpenInMemory(); }
  void TearDown() override { gazetest::Stop(); }
};

TEST_F(LevelSelectTest, MedalBarsFollowTheStoredTier) {
  struct Row {
    int tier;
    // Tiers outside 1 to 3 are covered too: -1 lights no bar, like 0, and 4 lights all three, like
    // 3.
    bool b1, b2, b3;
  } rows[] = {{-1, false, false, false}, {0, false, false, false}, {1, true, false, false},
              {2, true, true, false},    {3, true, true, true},    {4, true, true, true}};
  for (const Row& r : rows) {
    Prefs::SetInt("progressLevel1", r.tier);
    // Each row needs a new rig, because the bars take the tier on being enabled and the stored
    // value has just changed.
    CardRig rig(1);
    rig.panel->SetActive(true);  // bars read the tier when the card is enabled
    const Sprite* filled = Sprite::Get("bar_filled");
    // Compares addresses, which relies on Sprite::Get returning the same object each time for one
    // name.
    EXPECT_EQ(rig.bars[0]->bar01->sprite == filled, r.b1) << r.tier;
    EXPECT_EQ(rig.bars[0]->bar02->sprite == filled, r.b2) << r.tier;
    EXPECT_EQ(rig.bars[0]->bar03->sprite == filled, r.b3) << r.tier;
    // Ends this row's scene before the next is built. TearDown stops once more after the last row,
    // so Stop has to accept being called twice in a row.
    gazetest::Stop();
  }
}

TEST_F(LevelSelectTest, GazedCardFillsBothLabelsAndTheyStayWhenTheGazeLeaves) {
  Prefs::SetFloat("highScoreLevel2", 27.5f);
  CardRig rig(3);
  rig.panel->SetActive(true);
  Gaze::SetCurrentForTest(rig.cards[0]->GetComponent<GazeTarget>());
  gazetest::Frames(1);
  EXPECT_EQ(rig.score->text(), "Level 1 best time: 0.00");
  EXPECT_EQ(rig.medals->text(), "Gold: 10.00    Silver: 15.00    Bronze: 20.00");
  Gaze::SetCurrentForTest(rig.cards[1]->GetComponent<GazeTarget>());
  gazetest::Frames(1);
  // With nothing under the gaze, a further frame must leave level 2's texts in place rather than
  // blank them.
  Gaze::SetCurrentForTest(nullptr);
  gazetest::Frames(1);
  EXPECT_EQ(rig.score->text(), "Level 2 best time: 27.50");
  EXPECT_EQ(rig.medals->text(), "Gold: 20.00    Silver: 30.00    Bronze: 40.00");
}

TEST_F(LevelSelectTest, MedalTimesAreTheCopiesTakenWhenTheCardWasEnabled) {
  CardRig rig(1);
  rig.panel->SetActive(true);
  rig.details[0]->goldTimeScore = 1.f;  // changed after the card copied it
  Gaze::SetCurrentForTest(rig.cards[0]->GetComponent<GazeTarget>());
  gazetest::Frames(1);
  // Gold still reads 10.00 although the details now say 1, so the label uses the card's copy and
  // not the live object.
  EXPECT_EQ(rig.medals->text(), "Gold: 10.00    Silver: 15.00    Bronze: 20.00");
}

TEST_F(LevelSelectTest, CardOutsideTheListDoesNotCrash) {
  CardRig rig(2);
  // Changed while the panel is still off, so the card is enabled with the number 5.
  rig.cards[1]->levelNumber = 5;  // a scene whose list has no card at position 4
  rig.panel->SetActive(true);
  Gaze::SetCurrentForTest(rig.cards[1]->GetComponent<GazeTarget>());
  gazetest::Frames(1);
  EXPECT_EQ(rig.score->text(), "Level 5 best time: 0.00");
  // The best time needs only the level number, but the medal times are looked up in the list.
  // Position 4 does not exist in a list of two, so that label stays empty.
  EXPECT_EQ(rig.medals->text(), "");
}

}  // namespace
}  // namespace gf
