#include "engine/render/Meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace gf::render {

namespace {

constexpr float kPi = 3.14159265f;

class Builder {
 public:
  explicit Builder(MeshData& m) : m_(m) {}

  uint32_t Add(Vec3 p, Vec3 n, Vec2 uv = Vec2(0.f)) {
    m_.vertices.push_back({p, n, uv});
    return static_cast<uint32_t>(m_.vertices.size() - 1);
  }

  // Indexed triangle, turned so that it faces `outward`.
  void Tri(uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
    const Vec3 pa = m_.vertices[a].position, pb = m_.vertices[b].position, pc = m_.vertices[c].position;
    if (glm::dot(glm::cross(pb - pa, pc - pa), outward) < 0.f) std::swap(b, c);
    m_.indices.insert(m_.indices.end(), {a, b, c});
  }

  // A faceted triangle: its own three vertices with the face normal.
  void Flat(Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
    Vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, outward) < 0.f) {
      std::swap(b, c);
      n = -n;
    }
    const float len = glm::length(n);
    if (len < 1e-9f) return;  // degenerate: a lofted tip
    n /= len;
    const uint32_t i = Add(a, n), j = Add(b, n), k = Add(c, n);
    m_.indices.insert(m_.indices.end(), {i, j, k});
  }
  void FlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
    Flat(a, b, c, outward);
    Flat(a, c, d, outward);
  }

 private:
  MeshData& m_;
};

void Finish(MeshData& m) {
  float r = 0.f;
  for (const Vertex& v : m.vertices) r = std::max(r, glm::length(v.position));
  m.radius = r;
}

// Smooth unit sphere; uv = (longitude, latitude) in 0..1.
MeshData Sphere(int slices, int stacks) {
  MeshData m;
  Builder b(m);
  for (int j = 0; j <= stacks; ++j) {
    const float v = static_cast<float>(j) / stacks;
    const float lat = (v - 0.5f) * kPi;
    for (int i = 0; i <= slices; ++i) {
      const float u = static_cast<float>(i) / slices;
      const float lon = u * 2.f * kPi;
      const Vec3 p(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
      b.Add(p, p, {u, v});
    }
  }
  const int row = slices + 1;
  for (int j = 0; j < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      const uint32_t a = j * row + i, c = a + row;
      const Vec3 out = m.vertices[a].position + m.vertices[c + 1].position;
      if (j > 0) b.Tri(a, a + 1, c + 1, out);
      if (j < stacks - 1) b.Tri(a, c + 1, c, out);
    }
  Finish(m);
  return m;
}

MeshData Cube() {
  MeshData m;
  Builder b(m);
  for (int axis = 0; axis < 3; ++axis)
    for (float s : {-1.f, 1.f}) {
      Vec3 n(0.f), u(0.f), w(0.f);
      n[axis] = s;
      u[(axis + 1) % 3] = 0.5f;
      w[(axis + 2) % 3] = 0.5f;
      const Vec3 c = n * 0.5f;
      b.FlatQuad(c - u - w, c + u - w, c + u + w, c - u + w, n);
    }
  Finish(m);
  return m;
}

MeshData Square(float half) {
  MeshData m;
  Builder b(m);
  const Vec3 n(0.f, 0.f, -1.f);  // the front faces -Z
  b.Add({-half, -half, 0.f}, n, {0.f, 0.f});
  b.Add({half, -half, 0.f}, n, {1.f, 0.f});
  b.Add({half, half, 0.f}, n, {1.f, 1.f});
  b.Add({-half, half, 0.f}, n, {0.f, 1.f});
  b.Tri(0, 1, 2, n);
  b.Tri(0, 2, 3, n);
  Finish(m);
  return m;
}

// A faceted solid lofted along +Z through elliptical sections with `sides`
// corners; a section of zero size is a tip.
struct Section {
  float z, rx, ry, y = 0.f;
};
void Loft(Builder& b, const std::vector<Section>& s, int sides, Vec3 offset, float twist = 0.f) {
  auto corner = [&](const Section& sec, int i) {
    const float a = (static_cast<float>(i) + 0.5f) / sides * 2.f * kPi + twist;
    return offset + Vec3(std::cos(a) * sec.rx, sec.y + std::sin(a) * sec.ry, sec.z);
  };
  for (size_t k = 0; k + 1 < s.size(); ++k)
    for (int i = 0; i < sides; ++i) {
      const Vec3 a = corner(s[k], i), bb = corner(s[k], i + 1);
      const Vec3 c = corner(s[k + 1], i + 1), d = corner(s[k + 1], i);
      const Vec3 axis = offset + Vec3(0.f, (s[k].y + s[k + 1].y) * 0.5f, (s[k].z + s[k + 1].z) * 0.5f);
      const Vec3 out = (a + bb + c + d) * 0.25f - axis;
      b.FlatQuad(a, bb, c, d, out);
    }
  // Caps on open ends.
  for (const Section* sec : {&s.front(), &s.back()}) {
    if (sec->rx <= 0.f && sec->ry <= 0.f) continue;
    const Vec3 centre = offset + Vec3(0.f, sec->y, sec->z);
    const Vec3 out(0.f, 0.f, sec == &s.front() ? -1.f : 1.f);
    for (int i = 0; i < sides; ++i) b.Flat(centre, corner(*sec, i), corner(*sec, i + 1), out);
  }
}

// A cut gem: a table on top, a crown down to the girdle, a long pavilion to
// the point. Faceted so the key light glints off it as it turns.
MeshData Collectible() {
  MeshData m;
  Builder b(m);
  constexpr int kSides = 8;
  auto ring = [](float r, float y, float phase) {
    std::vector<Vec3> v;
    for (int i = 0; i < kSides; ++i) {
      const float a = (i + phase) / kSides * 2.f * kPi;
      v.push_back({std::cos(a) * r, y, std::sin(a) * r});
    }
    return v;
  };
  const auto table = ring(0.5f, 0.42f, 0.5f), girdle = ring(0.95f, 0.05f, 0.f), belt = ring(0.95f, -0.05f, 0.f);
  const Vec3 top(0.f, 0.42f, 0.f), point(0.f, -1.05f, 0.f);
  for (int i = 0; i < kSides; ++i) {
    const int j = (i + 1) % kSides;
    b.Flat(top, table[i], table[j], Vec3(0.f, 1.f, 0.f));
    // Crown: a kite of two facets between table and girdle.
    const Vec3 mid = (table[i] + girdle[j]) * 0.5f;
    b.Flat(table[i], girdle[i], girdle[j], mid);
    b.Flat(table[i], girdle[j], table[j], (table[i] + table[j] + girdle[j]) / 3.f);
    b.FlatQuad(girdle[i], belt[i], belt[j], girdle[j], girdle[i] + girdle[j]);
    b.Flat(belt[i], point, belt[j], belt[i] + belt[j] + point * 0.3f);
  }
  Finish(m);
  return m;
}

MeshData Arrow() {
  MeshData m;
  Builder b(m);
  Loft(b, {{-1.f, 0.12f, 0.12f}, {0.15f, 0.12f, 0.12f}}, 10, Vec3(0.f));
  Loft(b, {{0.15f, 0.36f, 0.36f}, {1.f, 0.f, 0.f}}, 10, Vec3(0.f));
  Finish(m);
  return m;
}

// The ship seen from its own seat: a low fuselage pointing +Z with a canopy,
// swept wings and two engine pods. About 1.6 wide and 1.3 long.
MeshData Ship() {
  MeshData m;
  Builder b(m);
  Loft(b, {{-0.55f, 0.2f, 0.1f}, {-0.3f, 0.26f, 0.14f}, {0.15f, 0.22f, 0.12f}, {0.5f, 0.1f, 0.06f}, {0.72f, 0.f, 0.f}},
       8, Vec3(0.f));
  // The canopy, a low ridge over the seat.
  Loft(b,
       {{-0.25f, 0.f, 0.f, 0.1f}, {-0.1f, 0.11f, 0.09f, 0.12f}, {0.2f, 0.08f, 0.06f, 0.11f}, {0.38f, 0.f, 0.f, 0.08f}},
       6, Vec3(0.f));
  for (float s : {-1.f, 1.f}) {
    // Wing: a thin wedge from root to tip, swept back.
    const Vec3 rootFront(0.18f * s, 0.f, 0.2f), rootBack(0.18f * s, 0.f, -0.45f);
    const Vec3 tipFront(0.8f * s, -0.02f, -0.3f), tipBack(0.8f * s, -0.02f, -0.5f);
    const Vec3 up(0.f, 0.025f, 0.f);
    const Vec3 centre = (rootFront + rootBack + tipFront + tipBack) * 0.25f;
    const Vec3 a = rootFront + up, bb = rootBack + up, c = tipBack + up, d = tipFront + up;
    const Vec3 e = rootFront - up, f = rootBack - up, g = tipBack - up, h = tipFront - up;
    for (auto q : {std::array<Vec3, 4>{a, bb, c, d}, std::array<Vec3, 4>{e, f, g, h}, std::array<Vec3, 4>{a, d, h, e},
                   std::array<Vec3, 4>{bb, c, g, f}, std::array<Vec3, 4>{d, c, g, h}})
      b.FlatQuad(q[0], q[1], q[2], q[3], (q[0] + q[1] + q[2] + q[3]) * 0.25f - centre);
    Loft(b, {{-0.62f, 0.07f, 0.07f}, {-0.5f, 0.09f, 0.09f}, {-0.2f, 0.08f, 0.08f}, {-0.05f, 0.f, 0.f}}, 8,
         Vec3(0.3f * s, -0.02f, 0.f));
  }
  Finish(m);
  return m;
}

// A straight strut of `sides` facets from a to b.
void Strut(Builder& b, Vec3 from, Vec3 to, float radius, int sides = 6) {
  const Vec3 axis = glm::normalize(to - from);
  const Vec3 helper = std::abs(axis.y) < 0.9f ? Vec3(0.f, 1.f, 0.f) : Vec3(1.f, 0.f, 0.f);
  const Vec3 u = glm::normalize(glm::cross(axis, helper)), w = glm::cross(axis, u);
  auto corner = [&](Vec3 c, int i) {
    const float a = (static_cast<float>(i) + 0.5f) / sides * 2.f * kPi;
    return c + (u * std::cos(a) + w * std::sin(a)) * radius;
  };
  for (int i = 0; i < sides; ++i) {
    const Vec3 p0 = corner(from, i), p1 = corner(from, i + 1), p2 = corner(to, i + 1), p3 = corner(to, i);
    b.FlatQuad(p0, p1, p2, p3, (p0 + p1 + p2 + p3) * 0.25f - (from + to) * 0.5f);
  }
}

// The dashboard: a block whose top slopes up toward the nose, with a raised
// bezel round its face where the count and the time are shown, and a low
// hood over the back edge.
MeshData Console() {
  MeshData m;
  Builder b(m);
  // Corners of the body: x half-width, y bottom/top at the back (pilot side)
  // and front.
  const float w = 0.5f, wFront = 0.42f;
  const Vec3 bl(-w, -0.12f, -0.16f), br(w, -0.12f, -0.16f), tl(-w, 0.02f, -0.16f), tr(w, 0.02f, -0.16f);
  const Vec3 fbl(-wFront, -0.12f, 0.2f), fbr(wFront, -0.12f, 0.2f), ftl(-wFront, 0.14f, 0.2f), ftr(wFront, 0.14f, 0.2f);
  const Vec3 c = (bl + tr + fbl + ftr) * 0.25f;
  auto quad = [&](Vec3 a, Vec3 bb, Vec3 cc, Vec3 d) { b.FlatQuad(a, bb, cc, d, (a + bb + cc + d) * 0.25f - c); };
  quad(tl, tr, ftr, ftl);    // the sloped face
  quad(bl, br, tr, tl);      // back, toward the pilot's knees
  quad(fbl, fbr, ftr, ftl);  // front
  quad(bl, fbl, ftl, tl);    // sides
  quad(br, fbr, ftr, tr);
  quad(bl, br, fbr, fbl);  // bottom
  // The bezel: a thin raised frame on the face, inset from its edges.
  const Vec3 slope = glm::normalize(ftl - tl), across(1.f, 0.f, 0.f);
  const Vec3 normal = glm::normalize(glm::cross(slope, across)) * (glm::cross(slope, across).y > 0.f ? 1.f : -1.f);
  const Vec3 faceCentre = (tl + tr + ftl + ftr) * 0.25f;
  const float lenHalf = glm::length(ftl - tl) * 0.5f;
  auto onFace = [&](float x, float s, float lift) { return faceCentre + across * x + slope * s + normal * lift; };
  const float bx = 0.4f, bs = lenHalf * 0.78f;
  const float rail = 0.018f;
  Strut(b, onFace(-bx, -bs, rail), onFace(bx, -bs, rail), rail, 4);
  Strut(b, onFace(-bx, bs, rail), onFace(bx, bs, rail), rail, 4);
  Strut(b, onFace(-bx, -bs, rail), onFace(-bx, bs, rail), rail, 4);
  Strut(b, onFace(bx, -bs, rail), onFace(bx, bs, rail), rail, 4);
  // A divider between the count and the time.
  Strut(b, onFace(0.f, -bs, rail * 0.6f), onFace(0.f, bs, rail * 0.6f), rail * 0.6f, 4);
  Finish(m);
  return m;
}

// The canopy frame around the pilot's head (at the origin, looking +Z): a
// bow arch ahead, two rails sweeping back over the head, and the sill the
// glass would sit in, all kept to the edges of the view.
MeshData Canopy() {
  MeshData m;
  Builder b(m);
  constexpr int kSegments = 10;
  constexpr float kBar = 0.014f;
  auto arch = [](float t, float z, float width, float height, float base) {
    const float a = t * kPi;
    return Vec3(-std::cos(a) * width, base + std::sin(a) * (height - base), z);
  };
  // The bow: far enough ahead and wide enough to frame, not cross, the view.
  for (int i = 0; i < kSegments; ++i) {
    const float t0 = static_cast<float>(i) / kSegments, t1 = static_cast<float>(i + 1) / kSegments;
    Strut(b, arch(t0, 1.05f, 1.05f, 0.85f, -0.55f), arch(t1, 1.05f, 1.05f, 0.85f, -0.55f), kBar);
  }
  // Rails from the bow's shoulders back over the head.
  for (float s : {-1.f, 1.f}) {
    const Vec3 shoulder = arch(s < 0 ? 0.25f : 0.75f, 1.05f, 1.05f, 0.85f, -0.55f);
    const Vec3 over(s * 0.45f, 0.62f, -0.2f), back(s * 0.5f, 0.3f, -0.9f);
    Strut(b, shoulder, over, kBar);
    Strut(b, over, back, kBar);
    // The sill along each side.
    Strut(b, Vec3(s * 1.05f, -0.55f, 1.05f), Vec3(s * 0.85f, -0.6f, -0.7f), kBar * 1.3f);
    // The bow's feet run down to the hull below the console.
    Strut(b, Vec3(s * 1.05f, -0.55f, 1.05f), Vec3(s * 0.55f, -0.95f, 0.75f), kBar);
  }
  Finish(m);
  return m;
}

// Stars on the unit sphere, a third of them crowded into a tilted band.
// uv = (brightness 0..1, size in pixels); normal = tint.
MeshData Starfield() {
  MeshData m;
  m.primitive = Primitive::Points;
  uint32_t state = 0x9E3779B9u;  // fixed: the same sky every run
  auto rnd = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state & 0xFFFFFF) / 16777216.f;
  };
  const Vec3 bandNormal = StarBandNormal();
  constexpr int kStars = 4500;
  for (int i = 0; i < kStars; ++i) {
    Vec3 d;
    do d = Vec3(rnd(), rnd(), rnd()) * 2.f - 1.f;
    while (glm::dot(d, d) > 1.f || glm::dot(d, d) < 1e-4f);
    d = glm::normalize(d);
    if (i % 3 == 0) {  // pull toward the band's plane
      d -= bandNormal * glm::dot(d, bandNormal) * (0.85f + 0.1f * rnd());
      d = glm::normalize(d);
    }
    const float r = rnd();
    const float brightness = 0.25f + 0.75f * std::pow(rnd(), 3.f);
    const float size = 1.f + 2.2f * std::pow(brightness, 2.f);
    Vec3 tint(1.f);
    if (r < 0.2f)
      tint = {0.7f, 0.8f, 1.f};
    else if (r < 0.32f)
      tint = {1.f, 0.85f, 0.65f};
    else if (r < 0.36f)
      tint = {1.f, 0.65f, 0.55f};
    m.vertices.push_back({d, tint, {brightness, size}});
  }
  m.radius = 1.f;
  return m;
}

}  // namespace

const std::vector<std::string_view>& BuiltinMeshNames() {
  static const std::vector<std::string_view> kNames = {"sphere",      "cube",      "ring",    "gridSphere",
                                                       "arrow",       "ship",      "quad",    "well",
                                                       "collectible", "starfield", "console", "canopy"};
  return kNames;
}

int LodLevels(std::string_view name) { return name == "sphere" ? 3 : 1; }

MeshData BuildMesh(std::string_view name, int lod) {
  if (lod < 0 || lod >= LodLevels(name)) return {};
  if (name == "sphere") {
    // Near, 32 x 16; a few tens of pixels across, 16 x 8 is as round; a dot,
    // 8 x 6.
    static constexpr int kSlices[] = {32, 16, 8}, kStacks[] = {16, 8, 6};
    return Sphere(kSlices[lod], kStacks[lod]);
  }
  if (name == "well") return Sphere(48, 24);
  if (name == "gridSphere") return Sphere(72, 36);
  if (name == "cube") return Cube();
  if (name == "quad") return Square(1.f);
  if (name == "ring") return Square(2.5f);
  if (name == "arrow") return Arrow();
  if (name == "ship") return Ship();
  if (name == "collectible") return Collectible();
  if (name == "starfield") return Starfield();
  if (name == "console") return Console();
  if (name == "canopy") return Canopy();
  return {};
}

}  // namespace gf::render
