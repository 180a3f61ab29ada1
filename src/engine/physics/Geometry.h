// Geometry: the exact sphere and box volumes that triggers and rays are
// answered with (Physics.cpp), and their overlap and ray tests. Plain math
// on the engine's vector types; no Bullet type appears here.
#pragma once

#include <cstdint>

#include "engine/Math.h"
#include "engine/physics/Physics.h"

namespace gf::physics_detail {

// A world pose: position, rotation and scale, composed along a transform
// chain by Physics.cpp.
struct Pose {
  Vec3 pos{0.f};
  Quat rot{1.f, 0.f, 0.f, 0.f};
  Vec3 scale{1.f};
  bool operator==(const Pose&) const = default;
};

float MaxAbs(Vec3 v);

// What a collider's volume was computed from, to notice edits cheaply.
struct Params {
  Vec3 center{0.f};
  Vec3 size{0.f};
  float radius = 0.f;
  uint32_t trigger = 0;
  bool operator==(const Params&) const = default;
};

// A collider's volume in world space.
struct Volume {
  Collider::Kind kind = Collider::Kind::None;
  Vec3 center{0.f};
  Quat rot{1.f, 0.f, 0.f, 0.f};  // boxes
  Vec3 half{0.f};                // boxes
  float radius = 0.f;            // spheres
  Vec3 min{0.f}, max{0.f};
};

Volume VolumeOf(Collider::Kind kind, const Pose& pose, const Params& p);

bool SphereSphere(const Volume& a, const Volume& b);
bool SphereBox(const Volume& s, const Volume& b);
// Separating axis test of two oriented boxes; touching faces do not overlap.
bool BoxBox(const Volume& a, const Volume& b);
bool Overlaps(const Volume& a, const Volume& b);

// Distance along a unit direction to where the ray enters the volume, or a
// negative value for a miss or an origin inside.
float RayEnter(const Volume& v, Vec3 o, Vec3 d, Vec3& normal);

}  // namespace gf::physics_detail
