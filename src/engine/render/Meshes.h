// Meshes: the built-in meshes a MeshRenderer can name, built on the CPU.
//
// Every mesh is centred on its object's origin and faces +Z where it has a
// front (arrow, ship). Sizes are chosen for the scene's transforms: unit
// radius for the round ones (sphere, well, gridSphere, starfield), a unit
// cube, the quad spanning -1..1 in XY, the arrow 2 units long. The console
// is the ship's dashboard seen from the seat (about 1 wide, its sloped face
// toward a pilot above and behind it); the canopy is the frame around the
// pilot's head, centred on the head. The ring is a
// flat square of -2.5..2.5 in XY: the renderer draws the gaze reticle on it
// procedurally, a dot of unit radius that grows into a ring of about 2.2.
// Triangles wind so that cross(b - a, c - a) points out of the surface.
//
// Owned by nobody: BuildMesh returns plain data the renderer uploads once.
// Never touches GL, so it runs in tests and benches without a context.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Render.h"

namespace gf::render {

struct Vertex {
  Vec3 position;
  Vec3 normal;  // starfield: the star's tint
  Vec2 uv;      // gridSphere: longitude, latitude in 0..1; starfield: brightness, size
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // empty for point meshes
  Primitive primitive = Primitive::Triangles;
  float radius = 0.f;  // bounding radius about the origin
};

// The plane the starfield's band of stars lies in (its normal); the sky's
// glow follows the same band.
inline Vec3 StarBandNormal() { return glm::normalize(Vec3(0.35f, 1.f, 0.2f)); }

// The names BuildMesh knows, in a fixed order.
const std::vector<std::string_view>& BuiltinMeshNames();
// An empty mesh for an unknown name. `lod` 1 and up are coarser versions for
// far away, where the mesh has them (LodLevels: how many in all, 1 for none).
MeshData BuildMesh(std::string_view name, int lod = 0);
int LodLevels(std::string_view name);

}  // namespace gf::render
