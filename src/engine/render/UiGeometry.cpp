/*
 * Flattens the active objects that carry a Canvas, Image or Text into one list of world-space
 * triangles. BuildUi first walks the scene and gathers those objects into groups by their
 * outermost canvas, then sorts the groups and walks them again, sending each object through the
 * Emit functions. These work in the object's local space and share an Emitter, which applies the
 * matrix and appends to the output. The order of the vertices is the drawing order, so they must
 * not be reordered later.
 */
#include "engine/render/UiGeometry.h"

#include <algorithm>
#include <unordered_map>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/Render.h"

namespace gf::render {

namespace {

constexpr float kPanelGlow = 18.f;    // soft halo around a panel backing, local units
constexpr float kPanelRadius = 22.f;  // corner radius of a panel backing
constexpr float kBarRadius = 14.f;    // corner radius cap of the bar sprites

// Keeps references only, so the vertex list and the matrix must both outlive it; BuildUi makes a
// new one for each object.
class Emitter {
 public:
  Emitter(std::vector<UiVertex>& out, const Mat4& m) : out_(out), m_(m) {}

  // A rectangle covering local [min, max]; uv = local position minus `centre`.
  void Quad(Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, Color c, Vec4 shape) {
    const Vec2 corners[4] = {min, {max.x, min.y}, max, {min.x, max.y}};
    const Vec2 uvs[4] = {uvMin, {uvMax.x, uvMin.y}, uvMax, {uvMin.x, uvMax.y}};
    // Six vertices per rectangle, with no index buffer: both triangles share the diagonal from min
    // to max.
    for (int i : {0, 1, 2, 0, 2, 3}) out_.push_back({Vec3(m_ * Vec4(corners[i], 0.f, 1.f)), uvs[i], c, shape});
  }

 private:
  std::vector<UiVertex>& out_;
  const Mat4& m_;
};

// Walks on to the root instead of stopping at the first canvas, so the last one found is the
// outermost.
const GameObject* OutermostCanvas(const GameObject& o) {
  const GameObject* found = nullptr;
  for (const GameObject* p = &o; p; p = p->parent())
    if (p->GetComponent<Canvas>()) found = p;
  return found ? found : &o;
}

void EmitCanvas(Emitter& e, const Canvas& canvas, float alpha) {
  Color c = canvas.background;
  c.a *= alpha;
  if (c.a <= 0.001f) return;
  const Vec2 h = canvas.size * 0.5f;
  // The quad grows by the glow on each side while the shape keeps the true half size. A 200 by 100
  // canvas has h = (100, 50) and a quad from (-118, -68) to (118, 68).
  const Vec2 g(kPanelGlow);
  const float r = std::min({kPanelRadius, h.x, h.y});
  e.Quad(-h - g, h + g, -h - g, h + g, c, Vec4(static_cast<float>(UiShape::Panel), h.x, h.y, r));
}

void EmitImage(Emitter& e, const Image& image, float alpha) {
  Color c = image.color * (image.sprite ? image.sprite->tint : Color(1.f));
  c.a *= alpha;
  if (c.a <= 0.001f) return;
  const Vec2 h = image.size * 0.5f;
  if (h.x <= 0.f || h.y <= 0.f) return;
  const float fill = image.filled ? math::Clamp01(image.fillAmount) : 1.f;
  if (fill <= 0.f) return;
  UiShape shape = UiShape::Rect;
  float radius = 0.f;
  if (image.sprite && image.sprite->name != "white") {
    // Capped at half the shorter side so the corner arcs cannot overlap: a bar 20 high gets radius
    // 10, not 14.
    radius = std::min({kBarRadius, h.x, h.y});
    if (image.sprite->name == "bar_empty" || image.sprite->name == "panel") shape = UiShape::Bordered;
  }
  // Cropped from the left: the shape keeps the full rectangle, so the fill
  // runs inside the bar's rounded outline.
  const Vec2 max(-h.x + 2.f * h.x * fill, h.y);
  e.Quad(-h, max, -h, max, c, Vec4(static_cast<float>(shape), h.x, h.y, radius));
}

// Returns a reference, so the empty case needs a string that outlives the call. Only one step of
// `source` is followed: a source's own source is not looked at.
const std::string& ShownWords(const Text& text) {
  static const std::string kNothing;
  if (!text.source) return text.text();
  return text.source->gameObject().activeInHierarchy() ? text.source->text() : kNothing;
}

void EmitText(Emitter& e, FontAtlas& font, const Text& text, float alpha) {
  Color c = text.color;
  c.a *= alpha;
  const std::string& words = ShownWords(text);
  if (c.a <= 0.001f || words.empty()) return;
  // A caption shows only while the Text on its parent object shows words, judged through
  // ShownWords so that a hidden source counts as empty.
  if (text.caption) {
    const GameObject* parent = text.gameObject().parent();
    const Text* label = parent ? parent->GetComponent<Text>() : nullptr;
    if (!label || ShownWords(*label).empty()) return;
  }
  for (const GlyphQuad& q : LayoutText(font, words, text.fontSize, text.size, ParseAlign(text.alignment))) {
    // Atlas rows run top-down: the quad's top edge takes uvMin.y.
    e.Quad(q.min, q.max, Vec2(q.uvMin.x, q.uvMax.y), Vec2(q.uvMax.x, q.uvMin.y), c,
           Vec4(static_cast<float>(UiShape::Text), 0.f, 0.f, 0.f));
  }
}

}  // namespace

float GroupAlpha(const GameObject& object) {
  float a = 1.f;
  for (const GameObject* p = &object; p; p = p->parent())
    if (const auto* g = p->GetComponent<CanvasGroup>()) a *= math::Clamp01(g->alpha);
  return a;
}

void BuildUi(const Scene& scene, Vec3 eye, FontAtlas& font, std::vector<UiVertex>& out) {
  struct Group {
    const GameObject* root;
    float distance;
    std::vector<const GameObject*> members;
  };
  std::vector<Group> groups;
  std::unordered_map<const GameObject*, size_t> index;
  for (const auto& o : scene.objects()) {
    if (!o->activeInHierarchy()) continue;
    if (!o->GetComponent<Canvas>() && !o->GetComponent<Image>() && !o->GetComponent<Text>()) continue;
    const GameObject* root = OutermostCanvas(*o);
    // The map holds positions rather than pointers, because `groups` may reallocate as it grows. A
    // new root gets the index that the push_back below fills.
    auto [it, fresh] = index.try_emplace(root, groups.size());
    if (fresh) groups.push_back({root, math::Distance(eye, root->transform().position()), {}});
    groups[it->second].members.push_back(o.get());
  }
  // Stable, so groups at equal distance keep their scene order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.distance > b.distance; });

  for (const Group& g : groups)
    for (const GameObject* o : g.members) {
      const float alpha = GroupAlpha(*o);
      if (alpha <= 0.001f) continue;
      const Mat4 m = o->transform().localToWorldMatrix();
      Emitter e(out, m);
      // One object may carry several: backing first, then picture, then words.
      if (const auto* c = o->GetComponent<Canvas>()) EmitCanvas(e, *c, alpha);
      if (const auto* i = o->GetComponent<Image>()) EmitImage(e, *i, alpha);
      if (const auto* t = o->GetComponent<Text>()) EmitText(e, font, *t, alpha);
    }
}

}  // namespace gf::render
