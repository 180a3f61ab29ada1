// Declared meshes (the engine's and every layer's): every name builds,
// indices stay in range, and triangles face outward (the renderer culls the
// other side, so a flipped face is a hole in the mesh).
#include "engine/Mesh.h"

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneLoader.h"

namespace gf {
namespace {

TEST(Meshes, EveryDeclaredNameBuildsAMeshWithIndicesInRange) {
  ASSERT_GE(Meshes::All().size(), 12u);  // the engine's five and the game's
  for (const MeshKind& kind : Meshes::All()) {
    const std::string name = kind.name;
    SCOPED_TRACE(name);
    const MeshData m = Meshes::Build(name);
    ASSERT_FALSE(m.vertices.empty());
    EXPECT_GT(m.radius, 0.f);
    // What the scene's load checks a shader against is what is drawn.
    EXPECT_EQ(m.primitive, MeshRenderer::PrimitiveOf(name));
    for (int lod = 1; lod < kind.lods; ++lod) EXPECT_FALSE(Meshes::Build(name, lod).vertices.empty()) << lod;
    EXPECT_TRUE(Meshes::Build(name, kind.lods).vertices.empty());
    if (m.primitive == Primitive::Points) continue;
    ASSERT_FALSE(m.indices.empty());
    EXPECT_EQ(m.indices.size() % 3, 0u);
    for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
  }
  EXPECT_TRUE(Meshes::Build("teapot").vertices.empty());
  EXPECT_EQ(Meshes::LodLevels("teapot"), 1);
}

// A mesh the game's scene names but no module declares would only be a
// warning once a window draws it.
TEST(Meshes, EveryMeshTheGameNamesIsDeclared) {
  std::string error;
  const auto scene = SceneLoader::LoadFile(std::string(GF_ASSETS_DIR) + "/scenes/main.json", error);
  ASSERT_TRUE(scene) << error;
  int named = 0;
  for (const auto& o : scene->objects())
    if (const auto* r = o->GetComponent<MeshRenderer>()) {
      ++named;
      EXPECT_NE(Meshes::Find(r->mesh), nullptr) << o->Path() << " names \"" << r->mesh << "\"";
    }
  EXPECT_GT(named, 80);
}

// For solids that wrap around their origin, "outward" is away from it; the
// flat ones face -Z, toward a viewer looking along +Z.
TEST(Meshes, TrianglesFaceOutOfTheSurface) {
  struct Case {
    const char* name;
    bool flat;
  };
  for (const Case& c : {Case{"sphere", false}, Case{"well", false}, Case{"gridSphere", false}, Case{"cube", false},
                        Case{"collectible", false}, Case{"quad", true}, Case{"ring", true}}) {
    SCOPED_TRACE(c.name);
    const MeshData m = Meshes::Build(c.name);
    int inward = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                 d = m.vertices[m.indices[t + 2]].position;
      const Vec3 n = glm::cross(b - a, d - a);
      const Vec3 out = c.flat ? Vec3(0.f, 0.f, -1.f) : (a + b + d) / 3.f;
      if (glm::dot(n, out) <= 0.f) ++inward;
    }
    EXPECT_EQ(inward, 0);
  }
}

}  // namespace
}  // namespace gf
