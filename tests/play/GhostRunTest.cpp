// GhostRun: a run survives its bytes and its text code to within the
// quantisation, the pose between samples is blended, and anything but a
// whole run of this format is refused with a reason, never half-read.
#include "play/GhostRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace gf {
namespace {

// A minute-long banking, accelerating flight, sampled as the game does.
GhostRun Flight(size_t samples = 3000) {
  GhostRun run;
  run.level = 7;
  run.interval = 0.02f;
  // The finish falls between two steps: 3000 samples end at 59.98 s and the run at 59.993 s.
  run.finishTime = static_cast<float>(samples - 1) * run.interval + 0.013f;
  Vec3 p(0.f), v(0.f);
  for (size_t k = 0; k < samples; ++k) {
    const float t = static_cast<float>(k) * run.interval;
    // The forward speed grows by 0.08 a step, to about 240 by the end of 3000 samples, so the
    // distance between neighbouring samples keeps changing. The yaw turns 20 degrees a second,
    // over three full turns in the minute.
    v += Vec3(std::sin(t * 0.7f), 0.3f * std::cos(t * 1.3f), 1.f) * (4.f * run.interval);
    p += v * run.interval;
    run.samples.push_back({p, math::Euler(10.f * std::sin(t), t * 20.f, 5.f * std::cos(t * 2.f))});
  }
  // Twelve evenly spaced splits in rising order, the last at about the finish time; the spoiled
  // runs below rely on there being at least two and on that order.
  for (int i = 1; i <= 12; ++i) run.splits.push_back(run.finishTime * static_cast<float>(i) / 12.f);
  return run;
}

// In double: acos near 1 in float is off by more than the quantisation.
double AngleBetween(Quat a, Quat b) {
  const glm::dquat x = glm::normalize(glm::dquat(a)), y = glm::normalize(glm::dquat(b));
  // The dot product of unit quaternions is the cosine of half the angle, hence the factor of two;
  // the result is in radians. The absolute value is needed because q and -q are the same rotation,
  // and the cap at 1 keeps rounding from making acos return NaN.
  return 2.0 * std::acos(std::min(1.0, std::abs(glm::dot(x, y))));
}

// Level, times and splits must match exactly; only the poses are allowed a rounding error. The
// size check is an ASSERT because the loop indexes both runs by the first one's length. A failed
// ASSERT leaves this helper, not the test that called it.
void ExpectSameRun(const GhostRun& a, const GhostRun& b) {
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.finishTime, b.finishTime);
  EXPECT_EQ(a.interval, b.interval);
  EXPECT_EQ(a.splits, b.splits);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  for (size_t k = 0; k < a.samples.size(); ++k) {
    ASSERT_LE(glm::length(a.samples[k].position - b.samples[k].position), 0.001f) << k;
    ASSERT_LE(AngleBetween(a.samples[k].rotation, b.samples[k].rotation), 0.001f) << k;
  }
}

TEST(GhostRunTest, RunComesBackFromItsBytesAndItsCodeWithinTheQuantisation) {
  const GhostRun run = Flight();
  GhostRun back;
  std::string why;
  ASSERT_TRUE(GhostRun::Decode(run.Encode(), back, why)) << why;
  ExpectSameRun(run, back);

  const std::string code = run.ToCode();
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(code.rfind("gfghost1:", 0), 0u);
  EXPECT_EQ(code.find_first_of(" \n\r\t+/="), std::string::npos) << "one line, safe in a link";
  GhostRun fromCode;
  // Blanks and a line break around a pasted code must be ignored.
  ASSERT_TRUE(GhostRun::FromCode("  " + code + "\n", fromCode, why)) << why;
  ExpectSameRun(run, fromCode);
  // Encoding what was decoded gives the same bytes: nothing drifts when a
  // ghost is passed along from friend to friend.
  EXPECT_TRUE(fromCode.ToCode() == code);
}

TEST(GhostRunTest, PoseBetweenSamplesIsBlendedAndHeldOutsideTheRun) {
  GhostRun run;
  run.interval = 0.02f;
  run.samples = {{Vec3(0.f), math::Euler(0.f, 0.f, 0.f)}, {Vec3(2.f, 0.f, 4.f), math::Euler(0.f, 90.f, 0.f)}};
  // Halfway through the single 0.02 s step, so the position is the mean of the two samples, (1, 0,
  // 2), and the yaw is 45 of the 90 degrees.
  const GhostPose mid = run.PoseAt(0.01f);
  EXPECT_NEAR(mid.position.x, 1.f, 1e-5f);
  EXPECT_NEAR(mid.position.z, 2.f, 1e-5f);
  EXPECT_NEAR(AngleBetween(mid.rotation, math::Euler(0.f, 45.f, 0.f)), 0.f, 1e-3f);
  EXPECT_EQ(run.PoseAt(-1.f).position, Vec3(0.f));
  EXPECT_EQ(run.PoseAt(5.f).position, Vec3(2.f, 0.f, 4.f));
  // NaN fails every ordered comparison, so a plain range check can let it through; the first pose
  // is the expected answer.
  EXPECT_EQ(run.PoseAt(NAN).position, Vec3(0.f));
}

TEST(GhostRunTest, StraightFlightCostsAFewBytesAStep) {
  GhostRun run;
  run.level = 1;
  for (int k = 0; k < 3000; ++k)
    run.samples.push_back({Vec3(0.f, 0.f, 0.3f * static_cast<float>(k)), Quat(1, 0, 0, 0)});
  run.finishTime = 60.f;
  // As plain floats, 3000 poses of seven numbers each would take 84,000 bytes. Staying under 200
  // means a repeated identical step must cost far less than a byte.
  EXPECT_LT(run.Encode().size(), 200u);
}

// One way to break a valid code: mangle gets the good code and returns the bad one, and reason is
// a piece of text the refusal must contain, not the whole message.
struct BadCode {
  const char* name;
  std::function<std::string(const std::string& code)> mangle;
  const char* reason;
};

TEST(GhostRunTest, DamagedForeignOrOversizedCodesAreRefusedWithAReason) {
  // Several cases cut at 9, the length of "gfghost1:", to swap the prefix or to repeat the body
  // without it.
  const std::string good = Flight(400).ToCode();
  const BadCode cases[] = {
      {"empty", [](const std::string&) { return std::string(); }, "not a ghost code"},
      {"someone else's text", [](const std::string&) { return std::string("hello"); }, "not a ghost code"},
      {"no version", [](const std::string& c) { return "gfghost:" + c.substr(9); }, "no format version"},
      {"a later format", [](const std::string& c) { return "gfghost2:" + c.substr(9); }, "format 2"},
      {"cut short", [](const std::string& c) { return c.substr(0, c.size() - 7); }, "damaged"},
      {"cut in half", [](const std::string& c) { return c.substr(0, c.size() / 2); }, "damaged"},
      {"one character changed",
       [](const std::string& c) {
         std::string s = c;
         // The replacement depends on the character found, so the code really changes even when
         // the middle one is already an A.
         s[s.size() / 2] = s[s.size() / 2] == 'A' ? 'B' : 'A';
         return s;
       },
       "damaged"},
      {"a character no code has", [](const std::string& c) { return c.substr(0, 20) + "+" + c.substr(21); }, "damaged"},
      {"two codes run together", [](const std::string& c) { return c + c.substr(9); }, "damaged"},
      {"just the prefix", [](const std::string&) { return std::string("gfghost1:"); }, "not a ghost"},
      {"oversized", [](const std::string& c) { return c + std::string(GhostRun::kMaxCodeLength, 'A'); }, "too long"},
  };
  for (const BadCode& c : cases) {
    GhostRun out;
    // A marker value: if a refused code wrote to its target before failing, the 42 would be gone.
    out.level = 42;
    std::string why;
    EXPECT_FALSE(GhostRun::FromCode(c.mangle(good), out, why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(out.level, 42) << c.name << ": a refused code leaves the target alone";
  }
}

// One way to make a run impossible: spoil edits a valid run in place before it is encoded.
struct BadRun {
  const char* name;
  std::function<void(GhostRun&)> spoil;
  const char* reason;
};

// Runs that pass the checksum (as a hand-made code would) but that no game
// could have recorded.
TEST(GhostRunTest, WellFormedButImpossibleRunsAreRefused) {
  const BadRun cases[] = {
      {"level 0", [](GhostRun& r) { r.level = 0; }, "level 0"},
      {"level past the records", [](GhostRun& r) { r.level = GhostRun::kMaxLevel + 1; }, "outside 1 to"},
      {"no steps", [](GhostRun& r) { r.samples.clear(); }, "no flight"},
      {"too many steps", [](GhostRun& r) { r.samples.resize(GhostRun::kMaxSamples + 1); }, "too long"},
      {"too many pick-ups", [](GhostRun& r) { r.splits.assign(GhostRun::kMaxSplits + 1, 0.f); }, "too long"},
      {"pick-ups out of order", [](GhostRun& r) { std::swap(r.splits[0], r.splits[1]); }, "out of order"},
      {"a pick-up after the finish", [](GhostRun& r) { r.splits.back() = r.finishTime + 1.f; }, "out of order"},
      {"no finish time", [](GhostRun& r) { r.finishTime = 0.f; }, "times"},
      {"an endless finish time", [](GhostRun& r) { r.finishTime = INFINITY; }, "times"},
      {"steps of no length", [](GhostRun& r) { r.interval = 0.f; }, "times"},
  };
  for (const BadRun& c : cases) {
    // A fresh run for each case, so one fault can't hide behind another. Fifty samples give a
    // finish of 0.993 s and still all twelve splits.
    GhostRun run = Flight(50);
    c.spoil(run);
    GhostRun out;
    std::string why;
    // Encode has to write the spoiled run as it stands, without refusing it, since the test
    // expects the refusal and its reason from Decode.
    EXPECT_FALSE(GhostRun::Decode(run.Encode(), out, why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    // The text code must refuse the same run, so the checks can't be bypassed by going through
    // FromCode.
    EXPECT_FALSE(GhostRun::FromCode(run.ToCode(), out, why)) << c.name;
  }
}

}  // namespace
}  // namespace gf
