#include "gaze/Reticle.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/render/Render.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HoverHighlight.h"
#include "gaze/SelectionBar.h"

namespace gf {

void Reticle::Update() {
  Transform& self = transform();
  float distance = defaultDistance;
  if (Gaze::hasHit()) {
    distance = Gaze::hitDistance();
    self.SetPosition(Gaze::hitPoint());
  } else if (Vec3 origin, direction; Gaze::pointingWithController() && Gaze::ControllerRay(origin, direction)) {
    self.SetPosition(origin + direction * defaultDistance);
  } else if (view) {
    self.SetPosition(view->position() + view->forward() * defaultDistance);
  }
  if (view) self.SetRotation(view->rotation());  // face the eye

  // Objects and their components live as long as the scene, and so does
  // this: the gazed target's bar and our own renderer are looked up once.
  GazeTarget* target = Gaze::current();
  if (target != target_) {
    target_ = target;
    bar_ = target ? target->GetComponent<SelectionBar>() : nullptr;
    // A highlighted target shows the look and the fill itself; a ring over
    // it would only cover its words.
    quiet_ = target && target->GetComponent<HoverHighlight>();
  }
  const float fill = bar_ && !quiet_ ? bar_->fill() : 0.f;
  if (!mesh_) mesh_ = GetComponent<MeshRenderer>();
  if (mesh_ && fill != shownFill_) {
    mesh_->material().SetFloat("_Fill", fill);
    shownFill_ = fill;
  }
  // The same size on screen at any distance; the ring opens out as a fill
  // starts (the shader grows the dot into the ring over the same span).
  const float grow = fill <= 0.f ? 0.f : std::min(1.f, fill / 0.12f);
  self.SetLocalScale(Vec3(distance * size * (quiet_ ? quietSize : 1.f + fillGrowth * grow)));
}

}  // namespace gf
