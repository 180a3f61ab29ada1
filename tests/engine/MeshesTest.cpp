// Built-in meshes: every name builds, indices stay in range, and triangles
// face outward (the renderer culls the other side, so a flipped face is a
// hole in the mesh).
#include "engine/render/Meshes.h"

#include <gtest/gtest.h>

namespace gf::render {
namespace {

TEST(Meshes, EveryBuiltinNameBuildsAMeshWithIndicesInRange) {
  for (std::string_view name : BuiltinMeshNames()) {
    SCOPED_TRACE(std::string(name));
    const MeshData m = BuildMesh(name);
    ASSERT_FALSE(m.vertices.empty());
    EXPECT_GT(m.radius, 0.f);
    // What the scene's load checks a shader against is what is drawn.
    EXPECT_EQ(m.primitive, MeshRenderer::PrimitiveOf(std::string(name)));
    if (m.primitive == Primitive::Points) continue;
    ASSERT_FALSE(m.indices.empty());
    EXPECT_EQ(m.indices.size() % 3, 0u);
    for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
  }
  EXPECT_TRUE(BuildMesh("teapot").vertices.empty());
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
    const MeshData m = BuildMesh(c.name);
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
}  // namespace gf::render
