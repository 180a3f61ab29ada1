// The renderer's pass comes from the renderer's shader and colour, never from
// the mesh's name: any mesh can be the sky (what a shader cannot draw, such as
// the starfield's points under "lit", the scene's load refuses).
#include <gtest/gtest.h>

#include "engine/render/Render.h"
#include "engine/render/Renderer.h"

namespace gf::render {
namespace {

TEST(ChoosePass, FollowsTheShaderWhateverTheMesh) {
  struct Row {
    const char* shader;
    const char* mesh;
    float alpha;
    Pass pass;
  };
  const Row rows[] = {
      {"lit", "sphere", 1.f, Pass::Opaque},      {"lit", "starfield", 1.f, Pass::Opaque},
      {"lit", "collectible", 0.5f, Pass::Blend}, {"sky", "starfield", 1.f, Pass::Sky},
      {"well", "sphere", 0.35f, Pass::Well},     {"grid", "gridSphere", 1.f, Pass::Grid},
      {"grid", "sphere", 1.f, Pass::Grid},       {"overlay", "arrow", 0.9f, Pass::Overlay},
      {"reticle", "ring", 0.9f, Pass::Reticle},  {"dust", "quad", 1.f, Pass::Dust},
      {"burst", "quad", 1.f, Pass::Burst},       {"glass", "sphere", 1.f, Pass::Unknown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.shader) + " " + row.mesh);
    MeshRenderer r;
    r.shader = row.shader;
    r.mesh = row.mesh;
    r.color.a = row.alpha;
    EXPECT_EQ(ChoosePass(r), row.pass);
  }
}

TEST(ChoosePass, EveryShaderANamedRendererAcceptsHasAPass) {
  for (const std::string& name : MeshRenderer::Shaders()) {
    MeshRenderer r;
    r.shader = name;
    std::string error;
    EXPECT_TRUE(r.Validate(error)) << name;
    EXPECT_NE(ChoosePass(r), Pass::Unknown) << name;
  }
}

}  // namespace
}  // namespace gf::render
