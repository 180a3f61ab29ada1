// Ghost codes and stored ghosts under hostile bytes. The same input is tried
// as a friend's text code and as the bytes a records file holds. Either it
// is refused with a reason and the target left as it was, or it is a run a
// game could fly: a level of the records, a bounded count of steps, pick-up
// times in order within the finish, rotations near unit length and finite
// poses everywhere along it. An accepted run encodes to bytes that decode to
// the very same run, so a ghost passed on never drifts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzCodes.h"
#include "play/GhostRun.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "GhostCodeFuzz: %s\n", what);
  std::abort();
}

bool Finite(gf::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Check(const gf::GhostRun& run) {
  using gf::GhostRun;
  if (run.level < 1 || run.level > GhostRun::kMaxLevel) Fail("a level outside the records");
  if (run.samples.empty() || run.samples.size() > GhostRun::kMaxSamples) Fail("a step count past the cap");
  if (run.splits.size() > GhostRun::kMaxSplits) Fail("a pick-up count past the cap");
  if (!(std::isfinite(run.finishTime) && run.finishTime > 0.f)) Fail("no usable finish time");
  if (!(run.interval >= 0.001f && run.interval <= 1.f)) Fail("no usable step length");
  float last = 0.f;
  for (const float s : run.splits) {
    if (!(std::isfinite(s) && s >= last && s <= run.finishTime)) Fail("pick-up times out of order");
    last = s;
  }
  for (const gf::GhostPose& p : run.samples) {
    if (!Finite(p.position)) Fail("a pose that is not finite");
    const float len = glm::length(p.rotation);
    if (!(len > 0.99f && len < 1.01f)) Fail("a rotation far from unit length");
  }
  for (const float t : {-1.f, 0.f, run.finishTime * 0.37f, run.finishTime, 1e30f}) {
    const gf::GhostPose p = run.PoseAt(t);
    if (!Finite(p.position) || std::abs(glm::length(p.rotation) - 1.f) > 1e-3f) Fail("a blended pose is not one");
  }
}

void Accepted(const gf::GhostRun& run) {
  Check(run);
  gf::GhostRun again;
  std::string why;
  if (!gf::GhostRun::Decode(run.Encode(), again, why)) Fail("an accepted run does not decode from its own bytes");
  if (again.Encode() != run.Encode() || again.samples.size() != run.samples.size() || again.splits != run.splits)
    Fail("an accepted run drifts when passed on");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gf::fuzz::ReadBothWays<gf::GhostRun>(
      "GhostCodeFuzz", std::string_view(reinterpret_cast<const char*>(data), size), &gf::GhostRun::FromCode,
      &gf::GhostRun::Decode, [](const gf::GhostRun& run) { return run.level == -7 && run.samples.empty(); }, Accepted);
  return 0;
}
