// The ship, its cockpit, the arrows, a gravity well and the boundary's grid.
//
// The console is the ship's dashboard seen from the seat (about 1 wide, its
// sloped face toward a pilot above and behind it); the canopy is the frame
// around the pilot's head, centred on the head; the arrow is 2 units long
// along +Z; the well and the grid are unit spheres.
#include <array>
#include <cmath>

#include "engine/Mesh.h"
#include "flight/FlightModule.h"

namespace gf {

namespace {

using mesh::kPi;
using Section = MeshBuilder::Section;

MeshData Arrow() {
  MeshData m;
  MeshBuilder b(m);
  b.Loft({{-1.f, 0.12f, 0.12f}, {0.15f, 0.12f, 0.12f}}, 10, Vec3(0.f));
  b.Loft({{0.15f, 0.36f, 0.36f}, {1.f, 0.f, 0.f}}, 10, Vec3(0.f));
  b.Finish();
  return m;
}

// The ship seen from its own seat: a low fuselage pointing +Z with a canopy,
// swept wings and two engine pods. About 1.6 wide and 1.3 long.
MeshData Ship() {
  MeshData m;
  MeshBuilder b(m);
  b.Loft({{-0.55f, 0.2f, 0.1f}, {-0.3f, 0.26f, 0.14f}, {0.15f, 0.22f, 0.12f}, {0.5f, 0.1f, 0.06f}, {0.72f, 0.f, 0.f}},
         8, Vec3(0.f));
  // The canopy, a low ridge over the seat.
  b.Loft(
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
    b.Loft({{-0.62f, 0.07f, 0.07f}, {-0.5f, 0.09f, 0.09f}, {-0.2f, 0.08f, 0.08f}, {-0.05f, 0.f, 0.f}}, 8,
           Vec3(0.3f * s, -0.02f, 0.f));
  }
  b.Finish();
  return m;
}

// The dashboard: a block whose top slopes up toward the nose, with a raised
// bezel round its face where the count and the time are shown, and a low
// hood over the back edge.
MeshData Console() {
  MeshData m;
  MeshBuilder b(m);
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
  b.Strut(onFace(-bx, -bs, rail), onFace(bx, -bs, rail), rail, 4);
  b.Strut(onFace(-bx, bs, rail), onFace(bx, bs, rail), rail, 4);
  b.Strut(onFace(-bx, -bs, rail), onFace(-bx, bs, rail), rail, 4);
  b.Strut(onFace(bx, -bs, rail), onFace(bx, bs, rail), rail, 4);
  // A divider between the count and the time.
  b.Strut(onFace(0.f, -bs, rail * 0.6f), onFace(0.f, bs, rail * 0.6f), rail * 0.6f, 4);
  b.Finish();
  return m;
}

// The canopy frame around the pilot's head (at the origin, looking +Z): a
// bow arch ahead, two rails sweeping back over the head, and the sill the
// glass would sit in, all kept to the edges of the view.
MeshData Canopy() {
  MeshData m;
  MeshBuilder b(m);
  constexpr int kSegments = 10;
  constexpr float kBar = 0.014f;
  auto arch = [](float t, float z, float width, float height, float base) {
    const float a = t * kPi;
    return Vec3(-std::cos(a) * width, base + std::sin(a) * (height - base), z);
  };
  // The bow: far enough ahead and wide enough to frame, not cross, the view.
  for (int i = 0; i < kSegments; ++i) {
    const float t0 = static_cast<float>(i) / kSegments, t1 = static_cast<float>(i + 1) / kSegments;
    b.Strut(arch(t0, 1.05f, 1.05f, 0.85f, -0.55f), arch(t1, 1.05f, 1.05f, 0.85f, -0.55f), kBar);
  }
  // Rails from the bow's shoulders back over the head.
  for (float s : {-1.f, 1.f}) {
    const Vec3 shoulder = arch(s < 0 ? 0.25f : 0.75f, 1.05f, 1.05f, 0.85f, -0.55f);
    const Vec3 over(s * 0.45f, 0.62f, -0.2f), back(s * 0.5f, 0.3f, -0.9f);
    b.Strut(shoulder, over, kBar);
    b.Strut(over, back, kBar);
    // The sill along each side.
    b.Strut(Vec3(s * 1.05f, -0.55f, 1.05f), Vec3(s * 0.85f, -0.6f, -0.7f), kBar * 1.3f);
    // The bow's feet run down to the hull below the console.
    b.Strut(Vec3(s * 1.05f, -0.55f, 1.05f), Vec3(s * 0.55f, -0.95f, 0.75f), kBar);
  }
  b.Finish();
  return m;
}

}  // namespace

void DeclareFlightMeshes() {
  Meshes::Declare({"arrow", [](int) { return Arrow(); }});
  Meshes::Declare({"ship", [](int) { return Ship(); }});
  Meshes::Declare({"console", [](int) { return Console(); }});
  Meshes::Declare({"canopy", [](int) { return Canopy(); }});
  // Round enough up close: a well fills much of the view as the ship nears,
  // and the boundary's grid lines follow the sphere's rows.
  Meshes::Declare({"well", [](int) { return mesh::Sphere(48, 24); }});
  Meshes::Declare({"gridSphere", [](int) { return mesh::Sphere(72, 36); }});
}

}  // namespace gf
