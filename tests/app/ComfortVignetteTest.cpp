// The comfort vignette follows hard acceleration of the view, not the
// uneven way physics steps fall into frames, and not teleports.
#include "app/ComfortVignette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace gf {
namespace {

constexpr float kStep = 0.02f, kFrame = 1.f / 90.f;

// Frames at 90 Hz over physics steps of 0.02 s, as the engine runs them:
// most frames run no step or one, so position changes arrive unevenly.
struct Flight {
  ComfortVignette vignette;
  Vec3 position{0.f}, velocity{0.f};
  double accumulator = 0.0;
  void Fly(float seconds, Vec3 acceleration) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5f); ++i) {
      accumulator += kFrame;
      int steps = 0;
      while (accumulator >= kStep) {
        accumulator -= kStep;
        velocity += acceleration * kStep;
        position += velocity * kStep;
        ++steps;
      }
      vignette.Observe(position, steps * kStep, kFrame);
    }
  }
};

TEST(ComfortVignette, CruisingAtAnySpeedKeepsTheWholeView) {
  Flight f;
  f.velocity = Vec3(0.f, 0.f, 40.f);
  f.Fly(3.f, Vec3(0.f));
  EXPECT_LT(f.vignette.strength(), 0.01f);
}

TEST(ComfortVignette, HardThrustNarrowsTheViewAndItOpensAgainAfter) {
  Flight f;
  f.Fly(1.f, Vec3(15.f, 0.f, 0.f));
  EXPECT_GT(f.vignette.strength(), 0.8f);
  EXPECT_NEAR(f.vignette.acceleration(), 15.f, 1.f);
  f.Fly(3.f, Vec3(0.f));
  EXPECT_LT(f.vignette.strength(), 0.05f);
}

TEST(ComfortVignette, GentleThrustLeavesTheViewAlone) {
  Flight f;
  f.Fly(2.f, Vec3(0.f, 0.f, ComfortVignette::kGentle * 0.8f));
  EXPECT_LT(f.vignette.strength(), 0.01f);
}

TEST(ComfortVignette, ATeleportIsNotAcceleration) {
  Flight f;
  f.Fly(0.5f, Vec3(0.f));
  f.position = Vec3(0.f, 0.f, -150.f);  // the rig put back at the start
  f.Fly(0.5f, Vec3(0.f));
  EXPECT_LT(f.vignette.strength(), 0.01f);
}

TEST(ComfortVignette, PausedFramesLetItSettle) {
  Flight f;
  f.Fly(1.f, Vec3(15.f, 0.f, 0.f));
  for (int i = 0; i < 270; ++i) f.vignette.Observe(f.position, 0.f, kFrame);
  EXPECT_LT(f.vignette.strength(), 0.1f);
}

// A phone held upright gets the player's angle across its narrow side, so
// a panel that fits a landscape view fits it too.
TEST(FlatFieldOfView, AnUprightViewTakesTheAngleAcrossItsWidth) {
  EXPECT_EQ(FlatFieldOfView(75.f, 1280, 720), 75.f);
  EXPECT_EQ(FlatFieldOfView(75.f, 800, 800), 75.f);
  EXPECT_EQ(FlatFieldOfView(75.f, 0, 0), 75.f);
  for (const auto& [w, h] : {std::pair{720, 1280}, std::pair{1082, 2202}}) {
    const float v = FlatFieldOfView(75.f, w, h);
    const float across = 2.f * std::atan(std::tan(v * 0.5f * math::kDeg2Rad) * w / h) * math::kRad2Deg;
    EXPECT_NEAR(across, 75.f, 0.01f) << w << "x" << h;
  }
}

}  // namespace
}  // namespace gf
