// Reticle: the gaze dot, drawn where the gaze ray hits (or far ahead when it
// hits nothing), growing into a ring that shows the fill of the bar under
// the gaze. It writes render data only: its MeshRenderer's position, scale
// and the material float "_Fill".
//
// Owned by its own object (usually not a child of the view, so the scale it
// sets is its own). It must never take part in the gaze: keep its object off
// the gaze layers or without a collider.
#pragma once

#include "engine/Component.h"

namespace gf {

class GazeTarget;
class MeshRenderer;
class SelectionBar;

class Reticle : public Component {
 public:
  Transform* view = nullptr;  // the head camera
  float defaultDistance = 8.f;
  float size = 0.02f;       // dot radius per unit of distance
  float fillGrowth = 1.2f;  // while a bar fills the ring is this much larger again, so it reads at a glance
  float quietSize = 0.5f;   // the dot over a target with its own HoverHighlight, never a ring
  void Update() override;
  template <class V>
  void Fields(V& v) {
    v("view", view);
    v("defaultDistance", defaultDistance);
    v("size", size);
    v("fillGrowth", fillGrowth);
    v("quietSize", quietSize);
  }

 private:
  const GazeTarget* target_ = nullptr;
  const SelectionBar* bar_ = nullptr;
  MeshRenderer* mesh_ = nullptr;
  bool quiet_ = false;
  float shownFill_ = -1.f;  // no fill yet: the first frame writes one
};

}  // namespace gf
