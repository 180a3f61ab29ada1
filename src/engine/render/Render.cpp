/*
 * Picks the camera to draw from, checks a MeshRenderer's shader against its mesh, traces text
 * changes and looks up named sprites, with no GL calls. Validate reads the list in Shaders, while
 * the renderer's ChoosePass compares names of its own, so a new shader has to be added in both.
 */
#include "engine/render/Render.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Trace.h"

namespace gf {

// Walks the scene in object order: a tagged camera ends the search at once, an untagged one is
// only remembered. Null when there is no scene or no active camera.
Camera* Camera::main() {
  Scene* s = SceneManager::current();
  if (!s) return nullptr;
  Camera* first = nullptr;
  for (auto& o : s->objects()) {
    if (!o->activeInHierarchy()) continue;
    if (auto* c = o->GetComponent<Camera>()) {
      if (o->tag == "MainCamera") return c;
      if (!first) first = c;
    }
  }
  return first;
}

Mat4 Camera::ComputedProjection() const {
  // Left-handed view space (+Z forward) to GL clip space.
  return glm::perspectiveLH_NO(fieldOfView * math::kDeg2Rad, aspect, nearClipPlane, farClipPlane);
}

Mat4 Camera::projectionMatrix() const { return customProjection_ ? projection_ : ComputedProjection(); }

const std::vector<std::string>& MeshRenderer::Shaders() {
  static const std::vector<std::string> kShaders = {"lit",     "sky",     "well", "grid",
                                                    "overlay", "reticle", "dust", "burst"};
  return kShaders;
}

Primitive MeshRenderer::PrimitiveOf(const std::string& mesh) {
  const MeshKind* kind = Meshes::Find(mesh);
  return kind ? kind->primitive : Primitive::Triangles;
}

bool MeshRenderer::Validate(std::string& error) {
  if (std::find(Shaders().begin(), Shaders().end(), shader) == Shaders().end()) {
    error = "shader must be one of";
    for (const std::string& s : Shaders()) error += " \"" + s + "\"";
    error += ", got \"" + shader + "\"";
    return false;
  }
  // Drawn as triangles, a cloud of points becomes a third as many triangles
  // strung between points far apart: a sky of stars turned into shards
  // across the whole view.
  const bool drawsNoMesh = shader == "dust" || shader == "burst";
  if (PrimitiveOf(mesh) == Primitive::Points && shader != "sky" && !drawsNoMesh) {
    error = "mesh \"" + mesh + "\" is made of points, which shader \"" + shader +
            "\" cannot draw (it draws triangles; points are drawn by \"sky\")";
    return false;
  }
  return true;
}

// The same words again return early, so setting a label every frame adds no events while it stays
// unchanged.
void Text::SetText(const std::string& s) {
  if (s == text_) return;
  text_ = s;
  Trace::Label(gameObject(), text_);
}

const Sprite* Sprite::Get(const std::string& name) {
  // Static, so the returned pointer stays good for the rest of the run and can be kept by an
  // Image. An unknown name gives null.
  static const Sprite kSprites[] = {
      {"bar_empty", {0.25f, 0.28f, 0.35f, 1.f}},
      {"bar_filled", {1.f, 0.78f, 0.2f, 1.f}},
      {"panel", {0.05f, 0.08f, 0.14f, 0.85f}},
      {"white", {1.f, 1.f, 1.f, 1.f}},
  };
  for (const Sprite& s : kSprites)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace gf
