// Sphere and box geometry of Geometry.h.
#include "engine/physics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace gf::physics_detail {

// Turns a collider's parameters and world pose into a world-space volume, then answers overlap and
// ray queries on such volumes. VolumeOf fills what the tests read: the radius for spheres, half
// extents and rotation for boxes, plus the min and max that Physics.cpp puts in its tree. Overlaps
// picks a pair test by kind and RayEnter branches on kind; both use the exact shape, not min and
// max. No state is kept between calls.
float MaxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

Volume VolumeOf(Collider::Kind kind, const Pose& pose, const Params& p) {
  Volume v;
  v.kind = kind;
  v.center = pose.pos + pose.rot * (pose.scale * p.center);
  v.rot = pose.rot;
  if (kind == Collider::Kind::Sphere) {
    // A sphere stays a sphere under uneven or mirrored scale by taking the largest axis: radius
    // 0.5 with scale (1, -3, 2) gives 1.5.
    v.radius = std::fabs(p.radius) * MaxAbs(pose.scale);
    v.min = v.center - Vec3(v.radius);
    v.max = v.center + Vec3(v.radius);
  } else if (kind == Collider::Kind::Box) {
    v.half = glm::abs(0.5f * p.size * pose.scale);
    const glm::mat3 r = glm::mat3_cast(pose.rot);
    // The columns of r are the box's axes in world space, so their weighted absolute sum bounds
    // the turned box: half (2, 1, 1) turned 90 degrees about z gives (1, 2, 1).
    const Vec3 ext = glm::abs(r[0]) * v.half.x + glm::abs(r[1]) * v.half.y + glm::abs(r[2]) * v.half.z;
    v.min = v.center - ext;
    v.max = v.center + ext;
  } else {
    v.min = v.max = v.center;
  }
  return v;
}

bool SphereSphere(const Volume& a, const Volume& b) {
  const Vec3 d = a.center - b.center;
  const float r = a.radius + b.radius;
  // Strict, so touching spheres stay apart: radii 1 and 2 at distance 3 compare 9 < 9.
  return glm::dot(d, d) < r * r;
}

bool SphereBox(const Volume& s, const Volume& b) {
  const Vec3 local = glm::conjugate(b.rot) * (s.center - b.center);
  // Runs from the box's nearest point to the sphere's centre, and is zero when the centre is
  // inside. The clamp needs half to be non-negative, which VolumeOf ensures.
  const Vec3 d = local - glm::clamp(local, -b.half, b.half);
  return glm::dot(d, d) < s.radius * s.radius;
}

// Separating axis test of two oriented boxes; touching faces do not overlap.
bool BoxBox(const Volume& a, const Volume& b) {
  const glm::mat3 ra = glm::mat3_cast(a.rot), rb = glm::mat3_cast(b.rot);
  const Vec3 d = b.center - a.center;
  float r[3][3], absR[3][3], t[3];
  constexpr float kEps = 1e-6f;  // keeps near-parallel edge axes from reporting false gaps
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = glm::dot(ra[i], rb[j]);
      absR[i][j] = std::fabs(r[i][j]) + kEps;
    }
    t[i] = glm::dot(d, ra[i]);
  }
  const Vec3& ha = a.half;
  const Vec3& hb = b.half;
  for (int i = 0; i < 3; ++i) {
    const float rA = ha[i], rB = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
    if (std::fabs(t[i]) >= rA + rB) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float rA = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j], rB = hb[j];
    if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >= rA + rB) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // The axis is the cross product of a's edge i and b's edge j, so neither edge adds to its
      // own box's reach. It is not normalized, which scales distance and reach alike.
      const float rA = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
      const float rB = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
      const float dist = std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
      if (dist >= rA + rB) return false;
    }
  }
  return true;
}

bool Overlaps(const Volume& a, const Volume& b) {
  using K = Collider::Kind;
  if (a.kind == K::Sphere && b.kind == K::Sphere) return SphereSphere(a, b);
  if (a.kind == K::Sphere && b.kind == K::Box) return SphereBox(a, b);
  if (a.kind == K::Box && b.kind == K::Sphere) return SphereBox(b, a);
  if (a.kind == K::Box && b.kind == K::Box) return BoxBox(a, b);
  return false;
}

// Distance along a unit direction to where the ray enters the volume, or a
// negative value for a miss or an origin inside.
float RayEnter(const Volume& v, Vec3 o, Vec3 d, Vec3& normal) {
  if (v.kind == Collider::Kind::Sphere) {
    const Vec3 oc = o - v.center;
    const float c = glm::dot(oc, oc) - v.radius * v.radius;
    if (c <= 0.f) return -1.f;
    const float b = glm::dot(oc, d);
    const float disc = b * b - c;
    // Starting outside, the ray either points away or its line passes by. Five units before a unit
    // sphere, b = -5, c = 24 and disc = 1, giving t = 4.
    if (b >= 0.f || disc < 0.f) return -1.f;
    const float t = -b - std::sqrt(disc);
    normal = math::SafeNormalize(o + d * t - v.center);
    return t;
  }
  if (v.kind == Collider::Kind::Box) {
    const Quat inv = glm::conjugate(v.rot);
    const Vec3 lo = inv * (o - v.center), ld = inv * d;
    float tMin = -std::numeric_limits<float>::infinity(), tMax = std::numeric_limits<float>::infinity();
    int axis = -1;
    float side = 0.f;
    for (int i = 0; i < 3; ++i) {
      // A ray parallel to this pair of faces never crosses them, and dividing could give NaN.
      if (std::fabs(ld[i]) < 1e-12f) {
        if (lo[i] <= -v.half[i] || lo[i] >= v.half[i]) return -1.f;
        continue;
      }
      float t1 = (-v.half[i] - lo[i]) / ld[i], t2 = (v.half[i] - lo[i]) / ld[i];
      float s = -1.f;
      if (t1 > t2) {
        std::swap(t1, t2);
        s = 1.f;
      }
      // The ray is inside only after entering all three slabs, so the latest entry decides both
      // distance and face.
      if (t1 > tMin) {
        tMin = t1;
        axis = i;
        side = s;
      }
      tMax = std::min(tMax, t2);
      if (tMin > tMax) return -1.f;
    }
    if (axis < 0 || tMin <= 0.f) return -1.f;  // inside, or a degenerate box
    Vec3 n(0.f);
    n[axis] = side;
    normal = v.rot * n;
    return tMin;
  }
  return -1.f;
}

}  // namespace gf::physics_detail
