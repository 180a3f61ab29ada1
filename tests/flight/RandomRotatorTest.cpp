// The random spin: chosen once before the first frame from the seeded source
// (direction, then length), overwriting a scene value, then spun like Rotator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Random.h"
#include "engine/Scene.h"
#include "flight/RandomRotator.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

// Builds a one-object scene per run and compares the spin before and after the first engine frame,
// which is when the component draws from the shared random source. Each test therefore seeds that
// source before building and steps a frame before reading the result.
class RandomRotatorTest : public ::testing::Test {
 protected:
  void Build(float lo, float hi) {
    auto s = std::make_unique<Scene>("spin");
    GameObject* o = s->CreateObject("Rock");
    rotator = o->AddComponent<RandomRotator>();
    rotator->minimumRotationSpeed = lo;
    rotator->maximumRotationSpeed = hi;
    rotator->rotationSpeed = Vec3(999.f);  // a scene value: overwritten
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }
  RandomRotator* rotator = nullptr;
};

TEST_F(RandomRotatorTest, LengthLiesBetweenTheBoundsAndEqualBoundsGiveExactlyThatLength) {
  struct Case {
    float lo, hi;
  } const cases[] = {{45.f, 45.f}, {10.f, 30.f}, {0.f, 0.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    for (uint64_t seed : {1u, 2u, 3u}) {
      Random::Seed(seed);
      Build(c.lo, c.hi);
      EXPECT_EQ(rotator->rotationSpeed, Vec3(999.f)) << "chosen before the first frame, not on creation";
      Engine::Frame(1.0 / 90);
      const float len = glm::length(rotator->rotationSpeed);
      // The slack absorbs rounding: a unit direction scaled by 45 can measure slightly off 45.
      EXPECT_GE(len, c.lo - 1e-3f);
      EXPECT_LE(len, c.hi + 1e-3f);
      const Quat before = rotator->transform().localRotation();
      testkit::Advance(0.5);
      // Bounds 0..0 scale whatever direction was drawn to a zero vector, so the rotation must
      // match exactly.
      if (c.hi == 0.f) {
        EXPECT_EQ(rotator->transform().localRotation(), before) << "a zero rate does not spin";
      }
      // Nine scenes run in this one test, three bounds by three seeds, so each is stopped before
      // the next is built.
      testkit::Stop();
    }
  }
}

TEST_F(RandomRotatorTest, SameSeedSameSpinAndItIsKeptForTheComponentsLife) {
  Random::Seed(77);
  const Vec3 dir = Random::onUnitSphere();
  const float len = Random::Range(5.f, 50.f);
  // Rewinds the source after the expected draws, so the component gets the same numbers.
  Random::Seed(77);
  Build(5.f, 50.f);
  Engine::Frame(1.0 / 90);
  const Vec3 chosen = rotator->rotationSpeed;
  EXPECT_NEAR(glm::length(chosen - dir * len), 0.f, 1e-5f) << "direction first, then length";
  // Switching off and on would expose a second draw on enabling.
  rotator->gameObject().SetActive(false);
  rotator->gameObject().SetActive(true);
  testkit::Advance(0.2);
  EXPECT_EQ(rotator->rotationSpeed, chosen);
}

}  // namespace
}  // namespace gf
