/*
 * Enlarges and tints an object while its GazeTarget is looked at, then puts the saved scale and
 * colour back.
 */
#include "gaze/HoverHighlight.h"

#include "engine/GameObject.h"
#include "gaze/GazeTarget.h"

namespace gf {

void HoverHighlight::Awake() {
  target_ = GetComponent<GazeTarget>();
  image_ = GetComponent<Image>();
}

void HoverHighlight::OnEnable() {
  if (!target_) return;
  Connect(target_->OnOver, &HoverHighlight::HandleOver);
  Connect(target_->OnOut, &HoverHighlight::HandleOut);
}

// A tile switched off while looked at comes back plain.
void HoverHighlight::OnDisable() { HandleOut(); }

void HoverHighlight::HandleOver() {
  // A repeated over would save the already grown scale as the resting one: 1 would become 1.06,
  // then about 1.12, and never return to 1.
  if (hovered_) return;
  hovered_ = true;
  restScale_ = transform().localScale();
  transform().SetLocalScale(restScale_ * grow);
  if (image_) {
    restColor_ = image_->color;
    image_->color = restColor_ * hoverColor;
  }
}

void HoverHighlight::HandleOut() {
  if (!hovered_) return;
  hovered_ = false;
  transform().SetLocalScale(restScale_);
  if (image_) image_->color = restColor_;
}

}  // namespace gf
