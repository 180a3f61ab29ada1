/*
 * Steps a CanvasGroup's alpha once per frame in coroutines, clamped to 0..1 so the loops end
 * exactly at the limits.
 */
#include "gaze/PanelFader.h"

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Time.h"
#include "engine/render/Render.h"

namespace gf {

CanvasGroup* PanelFader::group() const {
  if (!group_) group_ = GetComponent<CanvasGroup>();
  return group_;
}

void PanelFader::Awake() { group(); }

// A panel without a CanvasGroup cannot fade: it counts as fully opaque.
float PanelFader::alpha() const { return group() ? group()->alpha : 1.f; }

void PanelFader::SetInvisible() {
  if (CanvasGroup* g = group()) g->alpha = 0.f;
}

void PanelFader::SetVisible() {
  if (CanvasGroup* g = group()) g->alpha = 1.f;
}

bool PanelFader::IsVisible() const { return gameObject().activeInHierarchy() && alpha() >= 1.f; }

Routine PanelFader::FadeIn() {
  CanvasGroup* g = group();
  if (!g) co_return;
  while (g->alpha < 1.f) {
    // At speed 1 with frames of 0.25 s, alpha goes 0, 0.25, 0.5, 0.75, 1; while scaled time stands
    // still it does not advance and the routine keeps waiting.
    g->alpha = math::Clamp01(g->alpha + speed * Time::deltaTime());
    co_await NextFrame{};
  }
}

Routine PanelFader::FadeOut() {
  CanvasGroup* g = group();
  if (g)
    while (g->alpha > 0.f) {
      g->alpha = math::Clamp01(g->alpha - speed * Time::deltaTime());
      co_await NextFrame{};
    }
  // Raised even without a group or when already transparent, so listeners still hear the end.
  FadeOutComplete.Raise();
}

}  // namespace gf
