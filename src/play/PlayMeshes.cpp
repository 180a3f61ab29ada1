#include <cmath>
#include <vector>

#include "engine/Mesh.h"
#include "play/PlayModule.h"

namespace gf {

namespace {

// A cut gem of unit radius: a table on top, a crown down to the girdle, a
// long pavilion to the point. Faceted so the key light glints off it as it
// turns.
MeshData Collectible() {
  MeshData m;
  MeshBuilder b(m);
  constexpr int kSides = 8;
  auto ring = [](float r, float y, float phase) {
    std::vector<Vec3> v;
    for (int i = 0; i < kSides; ++i) {
      const float a = (i + phase) / kSides * 2.f * mesh::kPi;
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
  b.Finish();
  return m;
}

}  // namespace

void DeclarePlayMeshes() {
  Meshes::Declare({"collectible", [](int) { return Collectible(); }});
}

}  // namespace gf
