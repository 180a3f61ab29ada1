#include "play/GhostRun.h"

#include <fmt/format.h>

#include "play/ByteCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace gf {

using namespace codec;

namespace {

// Bytes: "GFGH", format version, then varints and little-endian floats:
//   level, finishTime, interval, sampleCount, splitCount, splits...,
//   payloadLength, payload, CRC-32 of everything before it.
constexpr char kMagic[4] = {'G', 'F', 'G', 'H'};
constexpr int kChannels = 7;               // position x y z, rotation w x y z
constexpr double kPositionSteps = 1000.0;  // per world unit
constexpr double kRotationSteps = 32767.0;
// 8 km each way, far past the play area: within it a position read back as a
// float quantises to the very same step again (so passing a ghost on never
// moves it), and two steps of prediction stay far inside 64 bits.
constexpr int64_t kPositionLimit = 8'000'000;

int64_t Quantise(float v, double steps, int64_t limit) {
  if (!std::isfinite(v)) return 0;
  const double q = std::round(static_cast<double>(v) * steps);
  return static_cast<int64_t>(std::clamp(q, -static_cast<double>(limit), static_cast<double>(limit)));
}

// Second-order prediction: a ship under a steady force moves by the same
// step each sample, so what is left is its change of acceleration.
int64_t Predict(const std::vector<int64_t>& values, size_t i) {
  if (i < kChannels) return 0;
  if (i < 2 * kChannels) return values[i - kChannels];
  return 2 * values[i - kChannels] - values[i - 2 * kChannels];
}

constexpr const char* kDamaged = "the ghost is damaged";

constexpr CodeText kText{
    GhostRun::kCodePrefix, GhostRun::kFormatVersion, GhostRun::kMaxCodeLength, "ghost code", 1024, "KiB", "this build"};

}  // namespace

GhostPose GhostRun::PoseAt(float t) const {
  if (samples.empty()) return {};
  const double f = interval > 0.f && std::isfinite(t) ? std::max(0.0, static_cast<double>(t) / interval) : 0.0;
  const size_t last = samples.size() - 1;
  if (f >= static_cast<double>(last)) return {samples[last].position, glm::normalize(samples[last].rotation)};
  const auto i = static_cast<size_t>(f);
  const float a = static_cast<float>(f - static_cast<double>(i));
  const GhostPose& p = samples[i];
  const GhostPose& q = samples[i + 1];
  GhostPose out;
  out.position = p.position + (q.position - p.position) * a;
  // Neighbouring samples are a fiftieth of a second apart: a normalised
  // blend is as smooth as a slerp there and never divides by a tiny sine.
  Quat r = q.rotation;
  if (glm::dot(p.rotation, r) < 0.f) r = -r;
  out.rotation = glm::normalize(p.rotation * (1.f - a) + r * a);
  return out;
}

std::string GhostRun::Encode() const {
  std::string out(kMagic, sizeof kMagic);
  out += static_cast<char>(kFormatVersion);
  PutVarint(out, static_cast<uint64_t>(std::max(level, 0)));
  PutFloat(out, finishTime);
  PutFloat(out, interval);
  PutVarint(out, samples.size());
  PutVarint(out, splits.size());
  for (const float s : splits) PutFloat(out, s);

  std::vector<int64_t> values;
  values.reserve(samples.size() * kChannels);
  Quat previous(1.f, 0.f, 0.f, 0.f);
  for (const GhostPose& s : samples) {
    for (int c = 0; c < 3; ++c) values.push_back(Quantise(s.position[c], kPositionSteps, kPositionLimit));
    Quat r = s.rotation;
    // A rotation read back from a ghost is a hair off unit length; dividing
    // it again would move it by a step and a ghost passed from friend to
    // friend would drift.
    const float len = glm::length(r);
    if (!std::isfinite(len) || len < 1e-6f)
      r = Quat(1.f, 0.f, 0.f, 0.f);
    else if (std::abs(len - 1.f) > 1e-2f)
      r = r / len;
    if (glm::dot(previous, r) < 0.f) r = -r;  // the same turn, and no jump in the stream
    previous = r;
    for (const float c : {r.w, r.x, r.y, r.z}) values.push_back(Quantise(c, kRotationSteps, 32767));
  }
  // Residuals, with each run of zeros as a 0 and the run's length less one.
  std::string payload;
  for (size_t i = 0; i < values.size();) {
    const int64_t r = values[i] - Predict(values, i);
    if (r != 0) {
      PutVarint(payload, ZigZag(r));
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < values.size() && values[i + run] == Predict(values, i + run)) ++run;
    PutVarint(payload, 0);
    PutVarint(payload, run - 1);
    i += run;
  }
  PutVarint(out, payload.size());
  out += payload;
  PutU32(out, Crc32(out));
  return out;
}

namespace {

// What comes before the poses: the level, the times, the pick-ups, and how
// many poses the payload holds.
bool ReadHeader(Reader& in, GhostRun& run, uint64_t& count, std::string& why) {
  uint64_t level = 0, splitCount = 0;
  if (!in.Varint(level) || !in.Float(run.finishTime) || !in.Float(run.interval) || !in.Varint(count) ||
      !in.Varint(splitCount)) {
    why = kDamaged;
    return false;
  }
  if (level < 1 || level > static_cast<uint64_t>(GhostRun::kMaxLevel)) {
    why = "the ghost is for level " + std::to_string(level) + ", outside 1 to " + std::to_string(GhostRun::kMaxLevel);
    return false;
  }
  run.level = static_cast<int>(level);
  if (!std::isfinite(run.finishTime) || run.finishTime <= 0.f || !std::isfinite(run.interval) ||
      run.interval < 0.001f || run.interval > 1.f) {
    why = "the ghost's times are not usable";
    return false;
  }
  if (count < 1) {
    why = "the ghost holds no flight";
    return false;
  }
  if (count > GhostRun::kMaxSamples || splitCount > GhostRun::kMaxSplits) {
    why = "the ghost is too long (at most " + std::to_string(GhostRun::kMaxSamples) + " steps and " +
          std::to_string(GhostRun::kMaxSplits) + " pick-ups)";
    return false;
  }
  run.splits.resize(splitCount);
  float previous = 0.f;
  for (float& s : run.splits) {
    if (!in.Float(s)) {
      why = kDamaged;
      return false;
    }
    if (!std::isfinite(s) || s < previous || s > run.finishTime) {
      why = "the ghost's pick-up times are out of order";
      return false;
    }
    previous = s;
  }
  return true;
}

// The quantised channels back from their residuals and runs of zeros; false
// for a payload that does not hold exactly `total` values within bounds.
bool ReadValues(std::string_view payload, size_t total, std::vector<int64_t>& values) {
  values.reserve(total);
  Reader p(payload);
  while (values.size() < total) {
    uint64_t token = 0;
    if (!p.Varint(token)) return false;
    uint64_t run0 = 0;
    if (token == 0 && (!p.Varint(run0) || run0 >= total - values.size())) return false;
    const int64_t residual = token == 0 ? 0 : UnZigZag(token);
    // Bounded before adding, so no sum below can overflow.
    if (residual > 4 * kPositionLimit || residual < -4 * kPositionLimit) return false;
    for (uint64_t k = 0; k <= (token == 0 ? run0 : 0); ++k) {
      const size_t i = values.size();
      const int64_t limit = i % kChannels < 3 ? kPositionLimit : 32767;
      const int64_t v = Predict(values, i) + residual;
      if (v > limit || v < -limit) return false;
      values.push_back(v);
    }
  }
  return p.left() == 0;
}

bool ToPoses(const std::vector<int64_t>& values, size_t count, std::vector<GhostPose>& samples) {
  samples.resize(count);
  for (size_t k = 0; k < samples.size(); ++k) {
    const int64_t* v = &values[k * kChannels];
    GhostPose& s = samples[k];
    for (int c = 0; c < 3; ++c) s.position[c] = static_cast<float>(static_cast<double>(v[c]) / kPositionSteps);
    const Quat r(static_cast<float>(v[3] / kRotationSteps), static_cast<float>(v[4] / kRotationSteps),
                 static_cast<float>(v[5] / kRotationSteps), static_cast<float>(v[6] / kRotationSteps));
    // Quantising a unit rotation keeps it near length 1.
    if (!(std::abs(glm::length(r) - 1.f) < 1e-2f)) return false;
    s.rotation = r;
  }
  return true;
}

}  // namespace

bool GhostRun::Decode(std::string_view bytes, GhostRun& out, std::string& why) {
  if (bytes.size() < sizeof kMagic + 1 + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    why = "it is not a ghost";
    return false;
  }
  const int version = static_cast<uint8_t>(bytes[sizeof kMagic]);
  if (version != kFormatVersion) {
    why = "it is a ghost of format " + std::to_string(version) + ", and this build reads format " +
          std::to_string(kFormatVersion);
    return false;
  }
  std::string_view body;
  if (!ChecksummedBody(bytes, body)) {
    why = "the ghost is damaged (its checksum does not match)";
    return false;
  }
  Reader in(body.substr(sizeof kMagic + 1));
  GhostRun run;
  uint64_t count = 0, payloadSize = 0;
  if (!ReadHeader(in, run, count, why)) return false;
  std::string_view payload;
  std::vector<int64_t> values;
  if (!in.Varint(payloadSize) || !in.Bytes(payloadSize, payload) || in.left() != 0 ||
      !ReadValues(payload, count * kChannels, values) || !ToPoses(values, count, run.samples)) {
    why = kDamaged;
    return false;
  }
  out = std::move(run);
  return true;
}

std::string GhostRun::Unflyable(const ShipLimits& ship) const {
  // The stopwatch and the fixed steps run off the same scaled clock: a run
  // of T seconds holds T / interval steps, give or take the step in flight
  // when the stopwatch started and stopped, and the pose after the last one.
  const double steps = static_cast<double>(samples.size()) - 1.0;
  const double claimed = finishTime / interval;
  if (std::abs(steps - claimed) > 2.0 + claimed * 1e-4)
    return fmt::format("its {} steps of {:.2f} s fly {:.2f} s, not the {:.2f} s it claims", samples.size(), interval,
                       steps * interval, finishTime);
  if (!splits.empty() && std::abs(splits.back() - finishTime) > interval)
    return fmt::format("its last pick-up at {:.2f} s does not end its {:.2f} s run", splits.back(), finishTime);
  if (!std::isfinite(ship.acceleration) || !std::isfinite(ship.braking)) return {};  // a ship of no known limits
  // Rounding the poses to a millimetre moves a speed by up to 0.09 m/s and
  // an acceleration by up to 9 m/s^2; the margin covers that and a ship
  // tuned a little faster.
  constexpr double kMargin = 1.25, kSpeedSlack = 0.2, kAccelerationSlack = 12.0;
  const double dt = interval;
  Vec3 previous{0.f};
  for (size_t k = 0; k + 1 < samples.size(); ++k) {
    const Vec3 v = (samples[k + 1].position - samples[k].position) / interval;
    const double speed = glm::length(v);
    // From rest: no push reaches a speed faster than its acceleration allows.
    const double fastest = kMargin * ship.acceleration * dt * static_cast<double>(k + 1) + kSpeedSlack;
    if (!(speed <= fastest))
      return fmt::format("it moves {:.0f} m/s at {:.2f} s, and the ship reaches at most {:.0f} m/s by then", speed,
                         dt * static_cast<double>(k + 1), fastest);
    const double change = glm::length(v - previous) / dt;
    const double hardest = kMargin * (ship.acceleration + ship.braking * glm::length(previous)) + kAccelerationSlack;
    if (!(change <= hardest))
      return fmt::format("it changes speed by {:.0f} m/s^2 at {:.2f} s, and the ship can at most {:.0f} m/s^2", change,
                         dt * static_cast<double>(k + 1), hardest);
    previous = v;
  }
  return {};
}

std::string GhostRun::ToCode() const { return ToCodeText(Encode(), kText); }

bool GhostRun::FromCode(std::string_view text, GhostRun& out, std::string& why) {
  std::string bytes;
  return FromCodeText(text, kText, bytes, why) && Decode(bytes, out, why);
}

}  // namespace gf
