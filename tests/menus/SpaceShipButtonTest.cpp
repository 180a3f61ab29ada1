// The ship as a pause control: it swells under the gaze, shrinks back when
// the gaze leaves, and a double click on it toggles pause only during play.
#include <gtest/gtest.h>

#include "EventAccess.h"

#include "engine/Time.h"
#include "game/LevelRig.h"

namespace gf {
namespace {

using testkit::LevelRig;

TEST(SpaceShipButtonTest, GazeOverMultipliesTheScaleAndGazeOutRestoresTheCapturedOne) {
  LevelRig rig;
  rig.ship->transform().SetLocalScale(Vec3(2.f, 1.f, 0.5f));
  rig.ship->SetActive(false);
  rig.ship->SetActive(true);
  Engine::Frame(1.0 / 90);  // the scale is captured before the first frame
  auto* sound = rig.ship->GetComponent<AudioSource>();

  test::Raise(rig.shipTarget->OnOver);
  EXPECT_TRUE(sound->isPlaying());
  test::Raise(rig.shipTarget->OnOver);
  const Vec3 s = rig.ship->transform().localScale();
  EXPECT_NEAR(s.x, 2.42f, 1e-5f);
  EXPECT_NEAR(s.y, 1.21f, 1e-5f);
  EXPECT_NEAR(s.z, 0.605f, 1e-5f);

  sound->Stop();
  test::Raise(rig.shipTarget->OnOut);
  EXPECT_TRUE(sound->isPlaying());
  EXPECT_EQ(rig.ship->transform().localScale(), Vec3(2.f, 1.f, 0.5f));
}

TEST(SpaceShipButtonTest, DoubleClickTogglesPauseOnlyDuringPlay) {
  const struct {
    int state;
    float scaleAfterOne, scaleAfterTwo;
  } cases[] = {{0, 1.f, 1.f}, {1, 0.f, 1.f}, {2, 1.f, 1.f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    LevelRig rig;
    GameManager::gameState() = c.state;
    test::Raise(rig.shipTarget->OnDoubleClick);
    EXPECT_EQ(Time::timeScale(), c.scaleAfterOne);
    EXPECT_EQ(rig.pauseCanvas->activeSelf(), c.scaleAfterOne == 0.f);
    test::Raise(rig.shipTarget->OnDoubleClick);
    EXPECT_EQ(Time::timeScale(), c.scaleAfterTwo);
  }
  GameManager::gameState() = 0;
}

}  // namespace
}  // namespace gf
