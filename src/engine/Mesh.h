// Mesh: the meshes a MeshRenderer can name, built on the CPU, and the tools
// to build them. The engine knows the kinds (a sphere, a cube, a square, a
// loft through sections, a strut, the sky's stars) and a registry of named
// meshes; each layer declares the meshes it owns in its module (the gem in
// play, the ship and its cockpit in flight), and the renderer builds a mesh
// by its name the first time one is drawn.
//
//   Meshes::Declare({"collectible", [](int) { return Gem(); }});   // a module, once
//   Meshes::Build("collectible")                                   // the renderer
//
// Every mesh is centred on its object's origin and faces +Z where it has a
// front. Triangles wind so that cross(b - a, c - a) points out of the
// surface. Owned by nobody: Build returns plain data the renderer uploads
// once. Never touches GL, so it runs in tests and benches without a context.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace gf {

// What a mesh is made of, and so how it is drawn.
enum class Primitive { Triangles, Points };

struct Vertex {
  Vec3 position;
  Vec3 normal;  // starfield: the star's tint
  Vec2 uv;      // spheres: longitude, latitude in 0..1; starfield: brightness, size
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // empty for point meshes
  Primitive primitive = Primitive::Triangles;
  float radius = 0.f;  // bounding radius about the origin
};

// Adds vertices and triangles to a mesh.
class MeshBuilder {
 public:
  explicit MeshBuilder(MeshData& m) : m_(m) {}

  uint32_t Add(Vec3 p, Vec3 n, Vec2 uv = Vec2(0.f));
  // Indexed triangle, turned so that it faces `outward`.
  void Tri(uint32_t a, uint32_t b, uint32_t c, Vec3 outward);
  // A faceted triangle: its own three vertices with the face normal.
  void Flat(Vec3 a, Vec3 b, Vec3 c, Vec3 outward);
  void FlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward);

  // A faceted solid lofted along +Z through elliptical sections with `sides`
  // corners; a section of zero size is a tip. Open ends are capped.
  struct Section {
    float z, rx, ry, y = 0.f;
  };
  void Loft(const std::vector<Section>& sections, int sides, Vec3 offset, float twist = 0.f);
  // A straight strut of `sides` facets from `from` to `to`.
  void Strut(Vec3 from, Vec3 to, float radius, int sides = 6);

  // Sets the mesh's bounding radius from its vertices.
  void Finish();

 private:
  MeshData& m_;
};

namespace mesh {
constexpr float kPi = 3.14159265f;
// Smooth unit sphere; uv = (longitude, latitude) in 0..1.
MeshData Sphere(int slices, int stacks);
// A unit cube.
MeshData Cube();
// A square of -half..half in XY, its front facing -Z.
MeshData Square(float half);
}  // namespace mesh

// The plane the starfield's band of stars lies in (its normal); the sky's
// glow follows the same band.
inline Vec3 StarBandNormal() { return glm::normalize(Vec3(0.35f, 1.f, 0.2f)); }

// A mesh a scene may name. `build` makes level of detail `lod` (0 the
// finest; 1 and up coarser versions for far away, where `lods` > 1).
struct MeshKind {
  const char* name;
  MeshData (*build)(int lod);
  int lods = 1;
  Primitive primitive = Primitive::Triangles;  // what `build` gives, known without building it
};

class Meshes {
 public:
  // Declared once for the process by the modules before any run starts,
  // then only read (on any thread). Declaring a name again keeps the first.
  static const MeshKind& Declare(MeshKind kind);
  static const MeshKind* Find(std::string_view name);
  // In the order declared.
  static const std::deque<MeshKind>& All();
  // An empty mesh for an unknown name or a level of detail it lacks.
  static MeshData Build(std::string_view name, int lod = 0);
  // How many levels of detail in all: 1 for none (and for an unknown name).
  static int LodLevels(std::string_view name);
};

// The engine's own meshes: "sphere" (unit radius, three levels of detail),
// "cube" (unit), "quad" (-1..1 in XY), "ring" (-2.5..2.5 in XY: the
// renderer draws the gaze reticle on it procedurally, a dot of unit radius
// that grows into a ring of about 2.2) and "starfield" (points on the unit
// sphere, the sky's stars).
void DeclareEngineMeshes();

}  // namespace gf
