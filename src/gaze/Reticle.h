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
  GF_FIELDS_BEGIN;
  GF_FIELD(Transform*, view) = nullptr;  // the head camera
  GF_FIELD(float, defaultDistance) = 8.f;
  GF_FIELD(float, size) = 0.02f;       // dot radius per unit of distance
  GF_FIELD(float, fillGrowth) = 1.2f;  // while a bar fills the ring is this much larger again, so it reads at a glance
  GF_FIELD(float, quietSize) = 0.5f;   // the dot over a target with its own HoverHighlight, never a ring
  void Update() override;
  GF_FIELDS_END;

 private:
  const GazeTarget* target_ = nullptr;
  const SelectionBar* bar_ = nullptr;
  MeshRenderer* mesh_ = nullptr;
  bool quiet_ = false;
  float shownFill_ = -1.f;  // no fill yet: the first frame writes one
};

}  // namespace gf
