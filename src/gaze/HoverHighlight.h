// HoverHighlight: shows that a gaze target is being looked at. While the
// target on its own object is gazed, the object's Image takes `hoverColor`
// and the object grows by `grow`; both go back when the gaze leaves or the
// object is switched off. The reticle keeps to a small dot over such a
// target, so it never covers the words on it: the target shows the look,
// and its own fill bar the hold.
//
// Owned by its object; it changes only that Image's colour and that
// object's scale, never what a look means.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/Render.h"

namespace gf {

class GazeTarget;

class HoverHighlight : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(Color, hoverColor){2.6f, 2.6f, 2.4f, 1.15f};  // times the image's own colour
  GF_FIELD(float, grow) = 1.06f;

  bool hovered() const { return hovered_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;

 private:
  void HandleOver();
  void HandleOut();
  GazeTarget* target_ = nullptr;
  Image* image_ = nullptr;
  Color restColor_{1.f, 1.f, 1.f, 1.f};
  Vec3 restScale_{1.f};
  bool hovered_ = false;
};

}  // namespace gf
