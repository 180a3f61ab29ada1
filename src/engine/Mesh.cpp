/*
 * Builds vertex and index data for named meshes and keeps the registry that finds their builders.
 * Shapes go through MeshBuilder, whose faceting calls take a rough outward direction and fix the
 * winding themselves, so callers need not order corners by hand. Finish comes last, once the
 * vertices are in. Meshes::Build looks a name up and runs its builder afresh on each call; nothing
 * built is cached here.
 */
#include "engine/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace gf {

uint32_t MeshBuilder::Add(Vec3 p, Vec3 n, Vec2 uv) {
  m_.vertices.push_back({p, n, uv});
  return static_cast<uint32_t>(m_.vertices.size() - 1);
}

void MeshBuilder::Tri(uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
  const Vec3 pa = m_.vertices[a].position, pb = m_.vertices[b].position, pc = m_.vertices[c].position;
  // Swapping two corners reverses the winding. Only the sign of the product counts, so outward
  // needs no unit length.
  if (glm::dot(glm::cross(pb - pa, pc - pa), outward) < 0.f) std::swap(b, c);
  m_.indices.insert(m_.indices.end(), {a, b, c});
}

void MeshBuilder::Flat(Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
  Vec3 n = glm::cross(b - a, c - a);
  if (glm::dot(n, outward) < 0.f) {
    std::swap(b, c);
    n = -n;
  }
  // Twice the triangle's area. The test must precede the division, which would otherwise give NaN
  // normals.
  const float len = glm::length(n);
  if (len < 1e-9f) return;  // degenerate: a lofted tip
  n /= len;
  const uint32_t i = Add(a, n), j = Add(b, n), k = Add(c, n);
  m_.indices.insert(m_.indices.end(), {i, j, k});
}

// Split along a-c, so the corners must run in order round the edge.
void MeshBuilder::FlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward) {
  Flat(a, b, c, outward);
  Flat(a, c, d, outward);
}

void MeshBuilder::Loft(const std::vector<Section>& s, int sides, Vec3 offset, float twist) {
  auto corner = [&](const Section& sec, int i) {
    // The half step puts flats, not corners, on the axes: with 4 sides and no twist, corners fall
    // at 45, 135, 225 and 315 degrees. Index sides comes round to corner 0.
    const float a = (static_cast<float>(i) + 0.5f) / sides * 2.f * mesh::kPi + twist;
    return offset + Vec3(std::cos(a) * sec.rx, sec.y + std::sin(a) * sec.ry, sec.z);
  };
  for (size_t k = 0; k + 1 < s.size(); ++k)
    for (int i = 0; i < sides; ++i) {
      const Vec3 a = corner(s[k], i), bb = corner(s[k], i + 1);
      const Vec3 c = corner(s[k + 1], i + 1), d = corner(s[k + 1], i);
      const Vec3 axis = offset + Vec3(0.f, (s[k].y + s[k + 1].y) * 0.5f, (s[k].z + s[k + 1].z) * 0.5f);
      // From the axis midpoint to the facet's centre: a direction good enough to choose the
      // winding.
      const Vec3 out = (a + bb + c + d) * 0.25f - axis;
      FlatQuad(a, bb, c, d, out);
    }
  // Caps on open ends.
  for (const Section* sec : {&s.front(), &s.back()}) {
    // A tip is already closed by its facets. The caps face -Z at the first section and +Z at the
    // last, so sections should run in rising z.
    if (sec->rx <= 0.f && sec->ry <= 0.f) continue;
    const Vec3 centre = offset + Vec3(0.f, sec->y, sec->z);
    const Vec3 out(0.f, 0.f, sec == &s.front() ? -1.f : 1.f);
    for (int i = 0; i < sides; ++i) Flat(centre, corner(*sec, i), corner(*sec, i + 1), out);
  }
}

void MeshBuilder::Strut(Vec3 from, Vec3 to, float radius, int sides) {
  const Vec3 axis = glm::normalize(to - from);
  // A nearly vertical axis crossed with +Y would give almost zero, so +X stands in. The two ends
  // must differ, or the axis cannot be normalised.
  const Vec3 helper = std::abs(axis.y) < 0.9f ? Vec3(0.f, 1.f, 0.f) : Vec3(1.f, 0.f, 0.f);
  const Vec3 u = glm::normalize(glm::cross(axis, helper)), w = glm::cross(axis, u);
  auto corner = [&](Vec3 c, int i) {
    const float a = (static_cast<float>(i) + 0.5f) / sides * 2.f * mesh::kPi;
    return c + (u * std::cos(a) + w * std::sin(a)) * radius;
  };
  for (int i = 0; i < sides; ++i) {
    const Vec3 p0 = corner(from, i), p1 = corner(from, i + 1), p2 = corner(to, i + 1), p3 = corner(to, i);
    FlatQuad(p0, p1, p2, p3, (p0 + p1 + p2 + p3) * 0.25f - (from + to) * 0.5f);
  }
}

void MeshBuilder::Finish() {
  float r = 0.f;
  for (const Vertex& v : m_.vertices) r = std::max(r, glm::length(v.position));
  m_.radius = r;
}

namespace mesh {

// Each row holds slices + 1 vertices: the last repeats the first position with u = 1, so the
// texture does not run backwards across the seam. For 8 x 6 that makes 63 vertices and 80
// triangles.
MeshData Sphere(int slices, int stacks) {
  MeshData m;
  MeshBuilder b(m);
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
      // At each pole a whole row shares one point, so one triangle of every quad there has no area
      // and is left out.
      if (j > 0) b.Tri(a, a + 1, c + 1, out);
      if (j < stacks - 1) b.Tri(a, c + 1, c, out);
    }
  b.Finish();
  return m;
}

MeshData Cube() {
  MeshData m;
  MeshBuilder b(m);
  for (int axis = 0; axis < 3; ++axis)
    for (float s : {-1.f, 1.f}) {
      Vec3 n(0.f), u(0.f), w(0.f);
      // For axis 0 and s = 1, n is +X, the face centre is (0.5, 0, 0), and u and w are half steps
      // along Y and Z.
      n[axis] = s;
      u[(axis + 1) % 3] = 0.5f;
      w[(axis + 2) % 3] = 0.5f;
      const Vec3 c = n * 0.5f;
      b.FlatQuad(c - u - w, c + u - w, c + u + w, c - u + w, n);
    }
  b.Finish();
  return m;
}

MeshData Square(float half) {
  MeshData m;
  MeshBuilder b(m);
  const Vec3 n(0.f, 0.f, -1.f);  // the front faces -Z
  b.Add({-half, -half, 0.f}, n, {0.f, 0.f});
  b.Add({half, -half, 0.f}, n, {1.f, 0.f});
  b.Add({half, half, 0.f}, n, {1.f, 1.f});
  b.Add({-half, half, 0.f}, n, {0.f, 1.f});
  b.Tri(0, 1, 2, n);
  b.Tri(0, 2, 3, n);
  b.Finish();
  return m;
}

}  // namespace mesh

namespace {

// Stars on the unit sphere, a third of them crowded into a tilted band.
// uv = (brightness 0..1, size in pixels); normal = tint.
MeshData Starfield() {
  MeshData m;
  m.primitive = Primitive::Points;
  uint32_t state = 0x9E3779B9u;  // fixed: the same sky every run
  // Xorshift, whose nonzero state never reaches zero. The low 24 bits fit a float exactly, giving
  // 0 up to just below 1. An added call changes the stars that follow.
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
    // Points outside the unit ball are redrawn, since normalising the whole cube would crowd stars
    // toward its corners; very short vectors are too imprecise to normalise.
    do d = Vec3(rnd(), rnd(), rnd()) * 2.f - 1.f;
    while (glm::dot(d, d) > 1.f || glm::dot(d, d) < 1e-4f);
    d = glm::normalize(d);
    if (i % 3 == 0) {  // pull toward the band's plane
      // Removes 85 to 95 percent of the distance from the plane: 0.5 at a factor of 0.9 leaves
      // 0.05 before normalising.
      d -= bandNormal * glm::dot(d, bandNormal) * (0.85f + 0.1f * rnd());
      d = glm::normalize(d);
    }
    const float r = rnd();
    // Cubing favours dim stars: a draw of 0.5 gives brightness 0.34 and size 1.26.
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

// Written by the modules before any run starts, then only read: a deque,
// so a kind once declared never moves.
struct Declared {
  std::mutex lock;
  std::deque<MeshKind> kinds;
};
// A local static is built on first use, so declaring works whatever order the modules start in.
Declared& Declarations() {
  static Declared declared;
  return declared;
}

}  // namespace

// The lock covers only Declare; lookups read without it, so declaring must be over before they run
// on other threads. The kind keeps just a pointer to its name, whose text must outlive the
// registry.
const MeshKind& Meshes::Declare(MeshKind kind) {
  Declared& d = Declarations();
  const std::lock_guard hold(d.lock);
  for (const MeshKind& k : d.kinds)
    if (std::string_view(k.name) == kind.name) return k;
  return d.kinds.emplace_back(kind);
}

const MeshKind* Meshes::Find(std::string_view name) {
  for (const MeshKind& k : All())
    if (name == k.name) return &k;
  return nullptr;
}

const std::deque<MeshKind>& Meshes::All() { return Declarations().kinds; }

MeshData Meshes::Build(std::string_view name, int lod) {
  const MeshKind* k = Find(name);
  // Builders may index tables by lod unchecked, as the sphere's does, so the range is enforced
  // here.
  if (!k || lod < 0 || lod >= k->lods) return {};
  return k->build(lod);
}

int Meshes::LodLevels(std::string_view name) {
  const MeshKind* k = Find(name);
  return k ? k->lods : 1;
}

void DeclareEngineMeshes() {
  Meshes::Declare({"sphere",
                   [](int lod) {
                     // Near, 32 x 16; a few tens of pixels across, 16 x 8 is
                     // as round; a dot, 8 x 6.
                     static constexpr int kSlices[] = {32, 16, 8}, kStacks[] = {16, 8, 6};
                     return mesh::Sphere(kSlices[lod], kStacks[lod]);
                   },
                   3});
  Meshes::Declare({"cube", [](int) { return mesh::Cube(); }});
  Meshes::Declare({"quad", [](int) { return mesh::Square(1.f); }});
  Meshes::Declare({"ring", [](int) { return mesh::Square(2.5f); }});
  // The primitive given here must match the one Starfield sets in its data.
  Meshes::Declare({"starfield", [](int) { return Starfield(); }, 1, Primitive::Points});
}

}  // namespace gf
