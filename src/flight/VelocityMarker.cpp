#include "flight/VelocityMarker.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/physics/Physics.h"

namespace gf {

namespace {

bool ParallelToUp(Vec3 dir) {
  const Vec3 r = glm::cross(math::Up(), dir);
  return glm::dot(r, r) < 1e-12f;
}

Vec3 Horizontal(Vec3 v) { return math::SafeNormalize(Vec3(v.x, 0.f, v.z)); }

}  // namespace

void VelocityMarker::Update() {
  const Vec3 v = playerRigidbody->velocity();
  const float speedSq = glm::dot(v, v);
  if (speedSq < 1e-10f) return;  // at rest: keep the last heading

  const Vec3 dir = v / std::sqrt(speedSq);
  if (!ParallelToUp(dir)) {
    velocityMarkerParent->SetRotation(math::LookRotation(dir, math::Up()));
    return;
  }

  // Straight up or down. Flying up from heading h, the look rotation with
  // world up leans the marker's up axis toward -h, and toward +h flying down;
  // taking the marker's current heading as that h gives the roll the approach
  // was converging on, so the marker pitches over without spinning about its
  // own axis. The engine's fixed fallback (world +X as the right axis) would
  // roll it by up to 180 degrees in one frame. A marker that already points
  // vertically keeps its own up; a marker with no usable axis at all takes
  // the fallback.
  const Transform& marker = *velocityMarkerParent;
  Vec3 hint = Horizontal(dir.y > 0.f ? -marker.forward() : marker.forward());
  if (hint == Vec3(0.f)) hint = Horizontal(marker.up());
  velocityMarkerParent->SetRotation(hint == Vec3(0.f) ? math::LookRotation(dir) : math::LookRotation(dir, hint));
}

}  // namespace gf
