// UiGeometry: turns the scene's world-space UI (Canvas backgrounds, Images,
// Texts) into one list of triangles, in the order they must be drawn.
//
// Order: elements are grouped by their outermost Canvas (an element without
// one is a group of its own); groups are drawn back to front by the distance
// of their object from the eye, and inside a group in hierarchy order, so a
// bar's Fill and Label, listed after the bar, land on top of it.
// Alpha: an element's colour alpha times the CanvasGroup alpha of its object
// and of every ancestor. Invisible elements (alpha 0, fill 0, inactive
// objects) give no triangles. A Text with a `source` shows that label's
// words while its object is active.
//
// Shapes are drawn by the UI shader from UiVertex::shape: x is the UiShape,
// y and z the rectangle's half size, w its corner radius, and uv holds the
// local position for rectangles (the distance to the edge is computed per
// pixel, so corners stay round however the panel is scaled) or the atlas
// coordinate for text.
//
// Runs on the CPU only; reads the scene and never changes it.
#pragma once

#include <vector>

#include "engine/Math.h"

namespace gf {
class Scene;
class GameObject;
}  // namespace gf

namespace gf::render {

class FontAtlas;

enum class UiShape { Text = 0, Rect = 1, Bordered = 2, Panel = 3 };

struct UiVertex {
  Vec3 position;  // world
  Vec2 uv;
  Color color;
  Vec4 shape;
};

// The product of CanvasGroup alphas on `object` and its ancestors.
float GroupAlpha(const GameObject& object);

void BuildUi(const Scene& scene, Vec3 eye, FontAtlas& font, std::vector<UiVertex>& out);

}  // namespace gf::render
