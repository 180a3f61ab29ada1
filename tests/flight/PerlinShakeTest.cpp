// The damped shake: the default damper through its keys, each kind's first
// offset from the noise formula, the restore at the end (exact quaternion,
// computed projection), no shake for a non-positive duration, freezing while
// paused, and one request a frame with the stopped shake left where it was.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/Render.h"
#include "flight/PerlinShake.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

// The tests request a shake by raising one of three flags, and the next frame consumes a flag and
// starts a routine that offsets position, rotation or the camera's projection. They predict
// offsets from the same noise and damper the shake uses, or follow the routine until it ends and
// compare with the rest pose. That pose is captured on enable, so it must be set before the scene
// runs or while the object is inactive.
constexpr double kDt = 1.0 / 90.0;

TEST(PerlinShakeDamper, DefaultCurvePassesThroughItsKeysAndHoldsItsEnds) {
  const Curve c = PerlinShake().damper;
  ASSERT_EQ(c.keys.size(), 3u);
  struct Case {
    float t, value;
  } const cases[] = {
      {-1.f, 1.f},
      {0.f, 1.f},
      {0.9f, 0.33f},
      {1.f, 0.f},
      {1.5f, 0.f},
      // Between keys the slopes matter: mid-way values of the Hermite segments.
      {0.45f, 0.89f},
      {0.95f, 0.210625f},
  };
  // The last two rows tell curved segments from straight ones: linear interpolation would give
  // 0.665 at 0.45 and 0.165 at 0.95.
  for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.value, 1e-5f) << "t = " << k.t;
}

class PerlinShakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("shake");
    GameObject* view = s->CreateObject("View");
    // The shake is handed no camera, yet the projection tests read its effect from this one, so
    // the scene must hold a camera tagged as the main one.
    view->tag = "MainCamera";
    camera = view->AddComponent<Camera>();
    camera->nearClipPlane = 0.3f;
    camera->fieldOfView = 60.f;
    camera->aspect = 1.5f;
    GameObject* rig = s->CreateObject("Rig");
    rig->transform().SetLocalPosition(kRest);
    rig->transform().SetLocalRotation(restRot);
    shake = rig->AddComponent<PerlinShake>();
    testkit::Run(std::move(s));
  }
  void TearDown() override { testkit::Stop(); }

  Transform& rig() const { return shake->transform(); }
  bool shaking() const { return Routines::HasRunning(shake); }
  // This frame's offset along one noise line, as the shake must have made it.
  float Expected(float nx, float ny, float m) const { return PerlinNoise(nx, ny) * m - m * 0.5f; }
  // Valid only right after the frame that started the shake, when elapsed time equals that frame's
  // delta. An empty damper means full magnitude with no fade.
  float FirstStepMagnitude() const {
    return shake->damper.empty() ? shake->magnitude
                                 : shake->damper.Evaluate(Time::deltaTime() / shake->duration) * shake->magnitude;
  }

  const Vec3 kRest{1.f, 2.f, 3.f};
  // Close to a pitch of 90 degrees, where Euler angles do not round-trip.
  const Quat restRot = math::AngleAxis(89.9f, math::Right()) * math::AngleAxis(20.f, math::Forward());
  Camera* camera = nullptr;
  PerlinShake* shake = nullptr;
};

TEST_F(PerlinShakeTest, FirstStepOfEachKindFollowsTheNoiseFormula) {
  for (bool damped : {true, false}) {
    SCOPED_TRACE(damped ? "default damper" : "empty damper");
    if (!damped) shake->damper = Curve();
    shake->speed = 7.f;
    shake->magnitude = 3.f;

    // On the second pass the rig still carries the offset of the interrupted position shake. The
    // expectation starts from `kRest` all the same, because offsets are added to the captured
    // pose, not to the current one.
    shake->testPosition = true;
    Engine::Frame(kDt);
    float m = FirstStepMagnitude(), g = Time::time() * shake->speed;
    EXPECT_NEAR(rig().localPosition().x, kRest.x + Expected(g, 0.f, m), 1e-5f);
    EXPECT_NEAR(rig().localPosition().y, kRest.y + Expected(0.f, g, m), 1e-5f);
    EXPECT_EQ(rig().localPosition().z, kRest.z);

    shake->testRotation = true;
    Engine::Frame(kDt);
    m = FirstStepMagnitude();
    g = Time::time() * shake->speed;
    const Vec3 e = math::EulerAngles(restRot);
    const Quat want =
        math::Euler(e.x + Expected(g, 0.f, m), e.y + Expected(0.f, g, m), Expected(0.5f, g * 0.5f, m) + e.z);
    // A quaternion and its negation are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::fabs(glm::dot(rig().localRotation(), want)), 1.f, 1e-6f);

    shake->testProjection = true;
    Engine::Frame(kDt);
    m = FirstStepMagnitude();
    g = Time::time() * shake->speed;
    // Full size of the near plane: 2 * 0.3 * tan(30 degrees) is about 0.346 high, and times the
    // aspect 1.5 about 0.520 wide. An offset in near-plane units becomes a projection term as 2 *
    // offset / size.
    const float h = 0.6f * std::tan(30.f * math::kDeg2Rad), w = h * 1.5f;
    const Mat4 p = camera->projectionMatrix();
    ASSERT_TRUE(camera->hasCustomProjection());
    EXPECT_NEAR(p[2][0], Expected(g, 0.f, m) * 2.f / w, 1e-5f);  // row 0, column 2
    EXPECT_NEAR(p[2][1], Expected(0.f, g, m) * 2.f / h, 1e-5f);  // row 1, column 2
    // Everything else is the camera's own projection.
    Mat4 rest = p;
    rest[2][0] = rest[2][1] = 0.f;
    EXPECT_EQ(rest, camera->ComputedProjection());
    // Lets the projection shake run out, so the next pass starts with no custom projection.
    testkit::Advance(3.0);
  }
}

TEST_F(PerlinShakeTest, EachKindShakesWithinItsDampedBoundAndRestoresExactly) {
  shake->duration = 0.5f;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    (kind == 0 ? shake->testPosition : kind == 1 ? shake->testRotation : shake->testProjection) = true;
    // Sums the deviation of all three kinds; each term is zero at rest, so one check serves
    // whichever kind is running.
    float spread = 0.f;
    int frames = 0;
    Engine::Frame(kDt);
    while (shaking()) {
      spread = std::max(spread, glm::length(rig().localPosition() - kRest) +
                                    (1.f - std::fabs(glm::dot(rig().localRotation(), restRot))) +
                                    std::fabs(camera->projectionMatrix()[2][0]));
      // Noise from 0 to 1 times m, less m / 2, stays within half of m, and the damper never raises
      // m above the magnitude.
      EXPECT_LE(std::fabs(rig().localPosition().x - kRest.x), shake->magnitude * 0.5f + 1e-5f);
      EXPECT_EQ(rig().localPosition().z, kRest.z);
      Engine::Frame(kDt);
      ASSERT_LT(++frames, 200);
    }
    EXPECT_GT(spread, 0.f) << "it did shake";
    // Half a second at 90 frames a second is 45 frames, with two to spare for the starting and
    // ending frames.
    EXPECT_NEAR(frames, 0.5 / kDt, 2);
    EXPECT_EQ(rig().localPosition(), kRest);
    EXPECT_EQ(rig().localRotation(), restRot);  // the quaternion, bit for bit
    EXPECT_FALSE(camera->hasCustomProjection());
  }
}

TEST_F(PerlinShakeTest, LastStepsFadeToNothingWithTheDefaultDamper) {
  shake->duration = 2.f;
  shake->testPosition = true;
  Engine::Frame(kDt);
  Vec3 last = rig().localPosition();
  while (shaking()) {
    // Read before the frame advances, so when the loop ends this holds the last shaken position,
    // not the restored one.
    last = rig().localPosition();
    Engine::Frame(kDt);
  }
  // The final shaken step reads the curve at or past 1, where it is 0.
  EXPECT_NEAR(last.x, kRest.x, 1e-4f);
  EXPECT_NEAR(last.y, kRest.y, 1e-4f);
}

TEST_F(PerlinShakeTest, NonPositiveDurationRestoresAtOnceWithoutShaking) {
  for (float d : {0.f, -1.f}) {
    SCOPED_TRACE(d);
    shake->duration = d;
    rig().SetLocalPosition(kRest + Vec3(5.f));  // a stale offset the restore must clear
    camera->SetProjectionMatrix(Mat4(2.f));
    shake->testPosition = true;
    shake->testProjection = true;
    Engine::Frame(kDt);
    EXPECT_EQ(rig().localPosition(), kRest);
    EXPECT_FALSE(shaking());
    // Requests are served one a frame, position first, so the projection is restored only on this
    // second frame.
    Engine::Frame(kDt);
    EXPECT_FALSE(camera->hasCustomProjection());
  }
}

TEST_F(PerlinShakeTest, PausedGameTimeFreezesTheShakeAndItsClock) {
  shake->duration = 0.5f;
  shake->testRotation = true;
  testkit::Advance(0.2);
  Time::SetTimeScale(0.f);
  const Quat frozen = rig().localRotation();
  testkit::Advance(1.0);
  EXPECT_EQ(rig().localRotation(), frozen);
  EXPECT_TRUE(shaking()) << "elapsed must not run on while paused";
  Time::SetTimeScale(1.f);
  // Only unpaused time counts: 0.2 + 0.2 = 0.4 is still under the 0.5 duration, and the next 0.2
  // passes it.
  testkit::Advance(0.2);
  EXPECT_TRUE(shaking());
  testkit::Advance(0.2);
  EXPECT_FALSE(shaking());
  EXPECT_EQ(rig().localRotation(), restRot);
}

TEST_F(PerlinShakeTest, TwoRequestsInOneFrameAreServedInTurnAndTheStoppedShakeIsNotRestored) {
  shake->testPosition = true;
  shake->testRotation = true;
  Engine::Frame(kDt);
  EXPECT_FALSE(shake->testPosition);
  EXPECT_TRUE(shake->testRotation) << "the second request waits a frame";
  const Vec3 offset = rig().localPosition();
  // Without a real offset here, the final check could not tell a stopped shake from a restored
  // one.
  ASSERT_NE(offset, kRest);
  EXPECT_EQ(rig().localRotation(), restRot);

  Engine::Frame(kDt);
  EXPECT_FALSE(shake->testRotation);
  EXPECT_NE(rig().localRotation(), restRot);
  testkit::Advance(3.0);
  EXPECT_EQ(rig().localRotation(), restRot);
  EXPECT_EQ(rig().localPosition(), offset) << "the position shake was stopped, not restored";
}

// Starting a pose shake stops the projection shake midway, and the pose shake's own ending
// restores only position and rotation, so the custom matrix stays.
TEST_F(PerlinShakeTest, PoseShakeAfterAProjectionShakeLeavesTheProjectionWhereItWas) {
  shake->testProjection = true;
  testkit::Advance(0.3);
  const Mat4 shaken = camera->projectionMatrix();
  ASSERT_TRUE(camera->hasCustomProjection());
  shake->testPosition = true;
  testkit::Advance(3.0);
  EXPECT_TRUE(camera->hasCustomProjection());
  EXPECT_EQ(camera->projectionMatrix(), shaken);
}

TEST_F(PerlinShakeTest, EnablingWhileDisplacedMakesThatTheRestPose) {
  GameObject& obj = shake->gameObject();
  obj.SetActive(false);
  rig().SetLocalPosition(Vec3(-4.f, 0.f, 9.f));
  rig().SetLocalRotation(math::Euler(0.f, 45.f, 0.f));
  obj.SetActive(true);
  shake->testPosition = true;
  testkit::Advance(3.0);
  EXPECT_EQ(rig().localPosition(), Vec3(-4.f, 0.f, 9.f));
  // A position shake leaves rotation alone, so the captured rotation is read directly from the
  // component.
  EXPECT_EQ(shake->originalRot, math::Euler(0.f, 45.f, 0.f));
}

}  // namespace
}  // namespace gf
