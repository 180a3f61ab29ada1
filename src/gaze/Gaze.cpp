#include "gaze/Gaze.h"

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Physics.h"
#include "engine/Scene.h"
#include "engine/SceneIO.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"

namespace gf {

GF_COMPONENT(GazeRaycaster);
GF_COMPONENT(HeadTracker);

namespace {

// Enabled components only, in the order they were enabled: the first one is
// "the active" raycaster.
std::vector<GazeRaycaster*> s_raycasters;
std::vector<HeadTracker*> s_trackers;

GazeTarget* s_current = nullptr;
GazeTarget* s_testTarget = nullptr;
bool s_installed = false;
bool s_hasHit = false;
Vec3 s_hitPoint{0.f};
float s_hitDistance = 0.f;

template <class T>
void Remove(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// What the ray sees this frame: the target under it, or null when it hits
// nothing, a blocker, or there is no raycaster at all.
GazeTarget* Cast() {
  s_hasHit = false;
  if (s_raycasters.empty()) return nullptr;
  const GazeRaycaster& caster = *s_raycasters.front();
  const Transform& view = caster.transform();
  Ray ray;
  ray.origin = view.position();
  ray.direction = math::SafeNormalize(view.forward());
  RaycastHit hit;
  if (!Physics::Raycast(ray, caster.maxDistance, hit, static_cast<uint32_t>(caster.layerMask)) ||
      !hit.collider)
    return nullptr;
  s_hasHit = true;
  s_hitPoint = hit.point;
  s_hitDistance = hit.distance;
  GazeTarget* t = hit.collider->GetComponent<GazeTarget>();
  return t && t->isActiveAndEnabled() ? t : nullptr;
}

}  // namespace

void GazeRaycaster::OnEnable() { s_raycasters.push_back(this); }
void GazeRaycaster::OnDisable() { Remove(s_raycasters, this); }
void HeadTracker::OnEnable() { s_trackers.push_back(this); }
void HeadTracker::OnDisable() { Remove(s_trackers, this); }

void Gaze::Install() {
  if (s_installed) return;
  s_installed = true;
  Engine::AddInputPoller(&Gaze::Poll);
}

void Gaze::Poll() {
  const bool tracked = HeadsetDevice::tracked();
  const Quat head =
      tracked ? HeadsetDevice::rotation() : math::Euler(HeadsetDevice::pitch(), HeadsetDevice::yaw(), 0.f);
  for (HeadTracker* t : s_trackers) {
    Transform& tf = t->transform();
    tf.SetLocalRotation(head);
    if (tracked && !t->moved_) t->rest_ = tf.localPosition();
    if (tracked || t->moved_) tf.SetLocalPosition(t->rest_ + (tracked ? HeadsetDevice::position() : Vec3(0.f)));
    t->moved_ = tracked;
  }

  bool doubleClick = false;
  if (HeadsetInput* input = HeadsetInput::instance()) {
    input->Poll();
    doubleClick = input->doubleClickedThisFrame();
  } else {
    // Nobody listens: a press made now must not surface in a later scene.
    HeadsetDevice::TakeBackPresses();
  }

  GazeTarget* seen = Cast();
  if (s_testTarget) seen = s_testTarget->isActiveAndEnabled() ? s_testTarget : nullptr;
  SetCurrent(seen);
  if (doubleClick && s_current) s_current->OnDoubleClick.Raise();
}

void Gaze::SetCurrent(GazeTarget* next) {
  if (next == s_current) return;
  if (GazeTarget* old = s_current) {
    s_current = nullptr;
    old->over_ = false;
    old->OnOut.Raise();
  }
  // An OnOut handler may have switched the new target off meanwhile.
  if (next && next->isActiveAndEnabled()) {
    s_current = next;
    next->over_ = true;
    next->OnOver.Raise();
  }
}

void Gaze::Forget(GazeTarget* target) {
  if (target != s_current) return;
  s_current = nullptr;
  target->over_ = false;
  target->OnOut.Raise();
}

GazeTarget* Gaze::current() { return s_current; }
bool Gaze::hasHit() { return s_hasHit; }
Vec3 Gaze::hitPoint() { return s_hitPoint; }
float Gaze::hitDistance() { return s_hitDistance; }

void Gaze::SetCurrentForTest(GazeTarget* target) {
  s_testTarget = target;
  if (target) SetCurrent(target);
}

void Gaze::Reset() {
  s_testTarget = nullptr;
  if (s_current) s_current->over_ = false;
  s_current = nullptr;
  s_hasHit = false;
  s_hitDistance = 0.f;
  s_hitPoint = Vec3(0.f);
}

}  // namespace gf
