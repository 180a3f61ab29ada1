/*
 * Checks the rotation helpers, the keyed curve and the random source against hand-worked values or
 * properties that must hold. Rotations are compared through ExpectSameRotation, because different
 * angles or quaternions can describe the same turn. The curve is probed at its keys, just beside
 * them and beyond both ends. The random test reseeds a global generator and repeats the same draws
 * in the same order, which is what makes them match.
 */
#include <gtest/gtest.h>

#include "engine/Curve.h"
#include "engine/Math.h"
#include "engine/Random.h"

namespace gf {
namespace {

// For unit quaternions the dot product is the cosine of half the angle between them, so a
// tolerance of 1e-5 lets through about half a degree.
void ExpectSameRotation(Quat a, Quat b) {
  // q and -q are the same rotation.
  EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.f, 1e-5f);
}

TEST(MathTest, EulerConventionMatchesTheAxes) {
  struct Row {
    Vec3 euler;
    Vec3 forward;
  } rows[] = {
      {{0, 0, 0}, {0, 0, 1}},    {{0, 90, 0}, {1, 0, 0}},   // yaw right
      {{0, -90, 0}, {-1, 0, 0}}, {{90, 0, 0}, {0, -1, 0}},  // pitch down
      {{-90, 0, 0}, {0, 1, 0}},
  };
  for (const Row& r : rows) {
    Vec3 f = math::Euler(r.euler) * math::Forward();
    EXPECT_NEAR(glm::length(f - r.forward), 0.f, 1e-5f) << r.euler.x << "," << r.euler.y;
  }
  // q = yaw * pitch * roll, composed by hand.
  Quat manual = math::AngleAxis(30, {0, 1, 0}) * math::AngleAxis(20, {1, 0, 0}) * math::AngleAxis(10, {0, 0, 1});
  // Arguments go pitch, yaw, roll: 20 about X, 30 about Y, 10 about Z. In the product the
  // rightmost factor acts first, so roll is applied before pitch and yaw.
  ExpectSameRotation(math::Euler(20, 30, 10), manual);
}

TEST(MathTest, EulerRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 200, 5}, {45, 315, 270}, {80, 10, 170}, {300, 0, 0}};
  for (Vec3 e : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << e.x << " " << e.y << " " << e.z);
    Vec3 back = math::EulerAngles(math::Euler(e));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.f);
      EXPECT_LT(back[i], 360.f);
    }
    ExpectSameRotation(math::Euler(back), math::Euler(e));
    // Only for these pitches must the same angles come back. A pitch of 100 is the same rotation
    // as a pitch of 80 with yaw and roll each turned by 180, so a row like that could only be
    // checked as a rotation.
    if (e.x < 90 || e.x > 270) {
      EXPECT_NEAR(glm::length(back - e), 0.f, 1e-3f) << e.x << " " << e.y << " " << e.z;
    }
  }
  // At the pole the rotation still survives the round trip.
  ExpectSameRotation(math::Euler(math::EulerAngles(math::Euler(90, 40, 0))), math::Euler(90, 40, 0));
}

TEST(MathTest, LookRotationPointsForwardWithUpNearWorldUp) {
  const Vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0, 1, 0}, {0, -1, 0}};
  for (Vec3 d : dirs) {
    SCOPED_TRACE(testing::Message() << "direction " << d.x << " " << d.y << " " << d.z);
    Quat q = math::LookRotation(d);
    EXPECT_NEAR(glm::length(q * math::Forward() - glm::normalize(d)), 0.f, 1e-5f);
    // Looking straight up or down leaves the up vector horizontal, so its y is near zero and has
    // no sign to check.
    if (std::abs(d.y) < 0.99f * glm::length(d)) {
      EXPECT_GT((q * math::Up()).y, 0.f);
    }
  }
  ExpectSameRotation(math::LookRotation({0, 0, 0}), math::Identity());
}

TEST(MathTest, SafeNormalizeAndMoveTowards) {
  // A vector this short counts as having no direction and gives zero, where dividing by its length
  // would blow up rounding noise.
  EXPECT_EQ(math::SafeNormalize({0, 1e-6f, 0}), Vec3(0));
  EXPECT_FLOAT_EQ(math::MoveTowards(1.f, 1.5f, 1.f), 1.5f);  // lands exactly
  EXPECT_FLOAT_EQ(math::MoveTowards(1.f, 0.f, 0.25f), 0.75f);
}

TEST(CurveTest, ValuesAndSlopesAtTheKeys) {
  // Each key holds a time, a value and two slopes, equal here at every key.
  Curve c({{0, 1, 0, 0}, {0.9f, 0.33f, -2, -2}, {1, 0, -5.65f, -5.65f}});
  EXPECT_FLOAT_EQ(c.Evaluate(-1), 1);
  EXPECT_FLOAT_EQ(c.Evaluate(0), 1);
  EXPECT_NEAR(c.Evaluate(0.9f), 0.33f, 1e-6f);
  EXPECT_FLOAT_EQ(c.Evaluate(1), 0);
  EXPECT_FLOAT_EQ(c.Evaluate(2), 0);  // holds the last key
  // Slopes are measured as one-sided differences over this step. It is small enough for the
  // curve's bend to stay within the tolerances, which widen where the slope is steeper.
  const float h = 1e-3f;
  EXPECT_NEAR((c.Evaluate(h) - c.Evaluate(0)) / h, 0.f, 0.01f);             // out-slope of key 0
  EXPECT_NEAR((c.Evaluate(0.9f) - c.Evaluate(0.9f - h)) / h, -2.f, 0.05f);  // in-slope of key 1
  EXPECT_NEAR((c.Evaluate(1.f) - c.Evaluate(1.f - h)) / h, -5.65f, 0.1f);
}

TEST(RandomTest, SeededAndInRange) {
  Random::Seed(7);
  float a = Random::Range(2.f, 3.f);
  Vec3 u = Random::onUnitSphere();
  Random::Seed(7);
  EXPECT_EQ(a, Random::Range(2.f, 3.f));
  EXPECT_EQ(u, Random::onUnitSphere());
  EXPECT_NEAR(glm::length(u), 1.f, 1e-5f);
  // An empty range returns its bound.
  EXPECT_EQ(Random::Range(5.f, 5.f), 5.f);
  for (int i = 0; i < 1000; ++i) {
    // The uneven steps keep most samples off whole-number coordinates, where gradient noise takes
    // one constant value and the range check would prove little.
    float n = PerlinNoise(i * 0.37f, i * 0.11f);
    ASSERT_GE(n, 0.f);
    ASSERT_LE(n, 1.f);
  }
}

}  // namespace
}  // namespace gf
