#include "gaze/Reticle.h"

#include "engine/GameObject.h"
#include "engine/Render.h"
#include "engine/SceneIO.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/SelectionBar.h"

namespace gf {

GF_COMPONENT(Reticle);

void Reticle::Update() {
  Transform& self = transform();
  float distance = defaultDistance;
  if (Gaze::hasHit()) {
    distance = Gaze::hitDistance();
    self.SetPosition(Gaze::hitPoint());
  } else if (view) {
    self.SetPosition(view->position() + view->forward() * defaultDistance);
  }
  if (view) self.SetRotation(view->rotation());  // face the eye
  self.SetLocalScale(Vec3(distance * size));  // the same size on screen at any distance

  float fill = 0.f;
  if (GazeTarget* target = Gaze::current())
    if (const SelectionBar* bar = target->GetComponent<SelectionBar>()) fill = bar->fill();
  if (auto* mesh = GetComponent<MeshRenderer>()) mesh->material().SetFloat("_Fill", fill);
}

}  // namespace gf
