// FitToView: keeps a panel whole on the screen when the view is narrower
// than the panel. A window's player may choose a field of view down to 50
// degrees, where the larger menu panels ran off the top and bottom; while
// the main camera, looking straight at the panel, cannot hold it with
// `margin` degrees to spare at each edge, the panel is drawn smaller, and
// drawn in as much toward the line of sight, until it can: it then fills as
// much of the narrow view as it did of the default one. A view that holds it
// leaves the place and scale the scene gave it, so headsets and the default
// view are as they were.
//
// Owned by the scene, on a panel beside its Canvas (whose size, at the
// panel's scale, is what must fit). It changes only its own object's pose.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class FitToView : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, margin) = 1.5f;  // degrees kept free at each edge
  GF_FIELDS_END;

  void Awake() override;
  void Update() override;
  bool Validate(std::string& error);

  // How much of its scene size (and of its offset across the line of sight)
  // a panel of half-size `half` (metres), its centre `offset` from the eye
  // (metres, +z ahead), keeps in a view of `fieldOfView` degrees (vertical)
  // and `aspect` (width / height): 1 when it fits as it is, else the most
  // that does.
  static float Fit(Vec2 half, Vec3 offset, float fieldOfView, float aspect, float margin);

 private:
  Vec3 sceneScale_{1.f}, scenePosition_{0.f};
  float applied_ = 1.f;
};

}  // namespace gf
