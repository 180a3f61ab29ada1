/*
 * Turns the headset's reported state into one gazed target per frame and tells targets when the
 * gaze enters, leaves or double-clicks them. The HeadsetDevice setters store poses, presses and
 * pulses in the runtime's GazeKit; Poll reads them, poses the trackers, casts the ray and passes
 * the result to SetCurrent. All state sits in that kit, so the static functions here hold nothing
 * themselves. Presses and changes are counted until a Take call collects them, so several between
 * two polls are not lost.
 */
#include "gaze/Gaze.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Settings.h"
#include "gaze/GazeKit.h"
#include "gaze/GazeModule.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"

namespace gf {

namespace {

GazeKit& Kit() { return GazeKit::current(); }

// What the ray sees this frame: the target under it, or null when it hits
// nothing, a blocker, or there is no raycaster at all.
GazeTarget* Cast() {
  GazeKit& kit = Kit();
  // Cleared before the early returns, so a miss reads as no hit. The hit point and distance keep
  // their old values then: check hasHit first.
  kit.hasHit = false;
  if (kit.raycasters.empty()) return nullptr;
  const GazeRaycaster& caster = *kit.raycasters.front();
  Ray ray;
  Gaze::PointerRay(ray.origin, ray.direction);
  RaycastHit hit;
  if (!Physics::Raycast(ray, caster.maxDistance, hit, static_cast<uint32_t>(caster.layerMask)) || !hit.collider)
    return nullptr;
  kit.hasHit = true;
  kit.hitPoint = hit.point;
  kit.hitDistance = hit.distance;
  GazeTarget* t = hit.collider->GetComponent<GazeTarget>();
  // A switched-off target still blocks: hasHit stays true, but nothing is gazed.
  return t && t->isActiveAndEnabled() ? t : nullptr;
}

}  // namespace

void GazeRaycaster::OnEnable() { Kit().raycasters.push_back(this); }
void GazeRaycaster::OnDisable() { GazeKit::Leave(Kit().raycasters, this); }
void HeadTracker::OnEnable() { Kit().trackers.push_back(this); }
void HeadTracker::OnDisable() { GazeKit::Leave(Kit().trackers, this); }

void GazeKit::Poll() { Gaze::Poll(); }

void Gaze::Poll() {
  GazeKit& kit = Kit();
  const bool tracked = HeadsetDevice::tracked();
  const Quat head =
      tracked ? HeadsetDevice::rotation() : math::Euler(HeadsetDevice::pitch(), HeadsetDevice::yaw(), 0.f);
  for (HeadTracker* t : kit.trackers) {
    Transform& tf = t->transform();
    tf.SetLocalRotation(head);
    // The rest position is read only on the first tracked frame, since afterwards the local
    // position already contains the head offset. With rest height 1.6 and offset 0.1 the tracker
    // stays at 1.7; reading it again each frame would climb to 1.8, 1.9 and on.
    if (tracked && !t->moved_) t->rest_ = tf.localPosition();
    // On the first frame without tracking moved_ is still true, which puts the object back at rest
    // once; after that its position is left alone.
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
    HeadsetDevice::TakeFocusLosses();
    HeadsetDevice::TakeTouchpadChanges();
  }

  GazeTarget* seen = Cast();
  if (kit.testTarget) seen = kit.testTarget->isActiveAndEnabled() ? kit.testTarget : nullptr;
  SetCurrent(seen);
  // Reads kit.gazed again instead of using seen, because a handler run by SetCurrent may have
  // changed the gazed target.
  if (doubleClick && kit.gazed) kit.gazed->OnDoubleClick.Raise();
}

void Gaze::SetCurrent(GazeTarget* next) {
  GazeKit& kit = Kit();
  if (next == kit.gazed) return;
  if (GazeTarget* old = kit.gazed) {
    // Cleared before OnOut is raised, so a handler that switches the old target off finds Forget
    // with nothing to do, and OnOut is not raised twice.
    kit.gazed = nullptr;
    old->over_ = false;
    old->OnOut.Raise();
  }
  // An OnOut handler may have switched the new target off meanwhile.
  if (next && next->isActiveAndEnabled()) {
    kit.gazed = next;
    next->over_ = true;
    next->OnOver.Raise();
  }
}

void Gaze::Forget(GazeTarget* target) {
  GazeKit& kit = Kit();
  if (target != kit.gazed) return;
  kit.gazed = nullptr;
  target->over_ = false;
  target->OnOut.Raise();
}

bool Gaze::pointingWithController() {
  return HeadsetDevice::controllerTracked() && GazeSettings::PointWithController(Settings::current()) &&
         !Kit().raycasters.empty();
}

bool Gaze::ControllerRay(Vec3& origin, Vec3& direction) {
  GazeKit& kit = Kit();
  if (!HeadsetDevice::controllerTracked() || kit.raycasters.empty()) return false;
  const Transform& view = kit.raycasters.front()->transform();
  const Transform* rig = view.parent();
  const Quat rigRotation = rig ? rig->rotation() : Quat(1.f, 0.f, 0.f, 0.f);
  // From where the head rests: a tracked head's own offset is not the hand's.
  const Vec3 headOffset = HeadsetDevice::tracked() ? HeadsetDevice::position() : Vec3(0.f);
  // The view position already includes the tracked head's offset, so it is taken off again. With
  // the head at height 0.1 and the hand at -0.3, the ray starts 0.4 below the view.
  origin = view.position() + rigRotation * (HeadsetDevice::controllerPosition() - headOffset);
  direction = math::SafeNormalize(rigRotation * (HeadsetDevice::controllerRotation() * Vec3(0.f, 0.f, 1.f)));
  return true;
}

void Gaze::PointerRay(Vec3& origin, Vec3& direction) {
  GazeKit& kit = Kit();
  if (pointingWithController() && ControllerRay(origin, direction)) return;
  // With no raycaster the caller still gets a usable unit direction, straight along z from the
  // world origin.
  if (kit.raycasters.empty()) {
    origin = Vec3(0.f);
    direction = Vec3(0.f, 0.f, 1.f);
    return;
  }
  const Transform& view = kit.raycasters.front()->transform();
  origin = view.position();
  direction = math::SafeNormalize(view.forward());
}

GazeTarget* Gaze::current() { return Kit().gazed; }
bool Gaze::hasHit() { return Kit().hasHit; }
Vec3 Gaze::hitPoint() { return Kit().hitPoint; }
float Gaze::hitDistance() { return Kit().hitDistance; }

void Gaze::SetCurrentForTest(GazeTarget* target) {
  Kit().testTarget = target;
  if (target) SetCurrent(target);
}

// ---- HeadsetDevice -------------------------------------------------------------

namespace {
HeadsetDevice::State& Device() { return Kit().device; }
}  // namespace

void HeadsetDevice::SetHead(float yawDeg, float pitchDeg) {
  Device().yaw = yawDeg;
  Device().pitch = pitchDeg < -89.f ? -89.f : (pitchDeg > 89.f ? 89.f : pitchDeg);
}
float HeadsetDevice::yaw() { return Device().yaw; }
float HeadsetDevice::pitch() { return Device().pitch; }
void HeadsetDevice::SetPose(const Quat& rotation, const Vec3& position) {
  Device().tracked = true;
  Device().rotation = rotation;
  Device().position = position;
}
void HeadsetDevice::ClearPose() { Device().tracked = false; }
bool HeadsetDevice::tracked() { return Device().tracked; }
Quat HeadsetDevice::rotation() { return Device().rotation; }
Vec3 HeadsetDevice::position() { return Device().position; }
void HeadsetDevice::SetController(const Quat& rotation, const Vec3& position) {
  Device().controller = true;
  Device().controllerRotation = rotation;
  Device().controllerPosition = position;
}
void HeadsetDevice::ClearController() { Device().controller = false; }
void HeadsetDevice::AimSimulatedController(float yawDeg, float pitchDeg) {
  pitchDeg = pitchDeg < -89.f ? -89.f : (pitchDeg > 89.f ? 89.f : pitchDeg);
  // Adds the head offset that ControllerRay subtracts, so the simulated hand moves along with a
  // tracked head.
  SetController(math::Euler(pitchDeg, yawDeg, 0.f), SimulatedHand() + (tracked() ? position() : Vec3(0.f)));
}
bool HeadsetDevice::controllerTracked() { return Device().controller; }
Quat HeadsetDevice::controllerRotation() { return Device().controllerRotation; }
Vec3 HeadsetDevice::controllerPosition() { return Device().controllerPosition; }
void HeadsetDevice::SetTouchpad(bool held) {
  // Only real changes count: held, held, released makes two. A quick tap between polls thus leaves
  // two changes though held reads false again.
  if (held == Device().held) return;
  Device().held = held;
  ++Device().touchpadChanges;
}
int HeadsetDevice::TakeTouchpadChanges() { return std::exchange(Device().touchpadChanges, 0); }
bool HeadsetDevice::touchpadHeld() { return Device().held; }
void HeadsetDevice::PressBack() { ++Device().backPresses; }
int HeadsetDevice::TakeBackPresses() { return std::exchange(Device().backPresses, 0); }
void HeadsetDevice::LoseFocus() { ++Device().focusLosses; }
int HeadsetDevice::TakeFocusLosses() { return std::exchange(Device().focusLosses, 0); }
void HeadsetDevice::AskPulse(float strength, float seconds) {
  if (!Settings::current().On(GazeSettings::Haptics())) return;
  Pulse& p = Device().pulse;
  // Requests made before the pulse is taken merge by their maxima: 0.3 for 0.5 seconds and 0.8 for
  // 0.1 seconds become 0.8 for 0.5 seconds.
  p.strength = std::max(p.strength, std::clamp(strength, 0.f, 1.f));
  p.seconds = std::max(p.seconds, std::max(0.f, seconds));
}
HeadsetDevice::Pulse HeadsetDevice::TakePulse() { return std::exchange(Device().pulse, Pulse{}); }
void HeadsetDevice::SetPresent(bool present) { Device().present = present; }
bool HeadsetDevice::present() { return Device().present; }
void HeadsetDevice::SetButton(Button button) { Device().button = button; }
HeadsetDevice::Button HeadsetDevice::button() { return Device().button; }
void HeadsetDevice::SetFlatView(bool flat) { Device().flatView = flat; }
bool HeadsetDevice::flatView() { return Device().flatView; }
void HeadsetDevice::Reset() {
  // Presence and button survive the reset; poses, pending counts and any waiting pulse go back to
  // their defaults.
  const bool present = Device().present;
  const Button button = Device().button;
  Device() = {};
  Device().present = present;
  Device().button = button;
}

}  // namespace gf
