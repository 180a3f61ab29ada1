/*
 * Watches a level's collectibles and turns what happens to them into cues: a whoosh when one
 * passes close, a burst and label flash when one vanishes, and a pointer when none is in view.
 * Update rebuilds the tracked list when the level number changes, compares each object with its
 * last frame, then runs Animate and Point on the result. The list holds plain pointers, so the
 * objects must stay alive while tracked.
 */
#include "play/CollectibleCues.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/render/Render.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"
#include "play/LevelRun.h"
#include "play/TriggerObject.h"

namespace gf {

namespace {

void CollectBelow(GameObject& o, std::vector<GameObject*>& out) {
  if (o.GetComponent<TriggerObject>()) out.push_back(&o);
  for (GameObject* c : o.children()) CollectBelow(*c, out);
}

}  // namespace

void CollectibleCues::Track(int level) {
  trackedLevel_ = level;
  tracked_.clear();
  // Levels are numbered from 1. For any other number the list stays empty, which clears the cues
  // of the level just left.
  if (!levelManager || level < 1 || level > static_cast<int>(levelManager->level.size())) return;
  LevelDetails* details = levelManager->level[static_cast<size_t>(level - 1)];
  if (!details) return;
  std::vector<GameObject*> found;
  CollectBelow(details->gameObject(), found);
  // The present active state is stored as the starting point, so an object already hidden is not
  // taken for a pick-up on the first pass.
  for (GameObject* o : found) tracked_.push_back({o, o->activeInHierarchy(), o->transform().position()});
}

void CollectibleCues::Pick(Vec3 where) {
  burstAt_ = where;
  // Both ages run from 0 to 1 as a fraction of their duration, so 0 restarts an effect even if the
  // last one is still playing.
  burstAge_ = 0.f;
  flashAge_ = 0.f;
}

void CollectibleCues::Listen(Tracked& t, Vec3 ear, float dt) {
  const Vec3 offset = t.lastPosition - ear;
  const float gap = glm::length(offset);
  // A stored gap is a length, so a negative one means there is nothing to compare with. A zero dt
  // is skipped because the speed below divides by it.
  if (t.gap >= 0.f && dt > 0.f) {
    // The nearest point of the pass is just behind: the gap grows again.
    if (t.armed && gap > t.gap && t.gap < whooshDistance && t.closing > whooshSpeed) {
      t.armed = false;
      if (whoosh) whoosh->Play();
    }
    // Set after the test, which therefore uses the speed of the step before. Moving 0.5 units in
    // 0.02 seconds gives 25.
    t.closing = glm::length(offset - t.offset) / dt;  // how fast it goes by
  }
  // Rearming at twice the distance stops repeats near the edge: with whooshDistance 3, it must get
  // beyond 6 before it can sound again.
  if (gap > 2.f * whooshDistance) t.armed = true;
  t.gap = gap;
  t.offset = offset;
}

void CollectibleCues::Animate(float dt) {
  // The label's own look is saved once, before the first change; reading it later could take a
  // half-faded flash for the normal state.
  if (countLabel && !labelKnown_) {
    labelScale_ = countLabel->transform().localScale();
    labelColor_ = countLabel->color;
    labelKnown_ = true;
  }
  if (burst) {
    if (burstAge_ < 1.f) burstAge_ = std::min(1.f, burstAge_ + dt / std::max(burstSeconds, 1e-3f));
    // Out fast and fading: most of the light is in the first third.
    const float grow = 1.f - (1.f - burstAge_) * (1.f - burstAge_);
    const float fade = (1.f - burstAge_) * (1.f - burstAge_);
    burst->transform().SetPosition(burstAt_);
    // With burstSize 2 the scale goes from 0.25 to 1; at half age grow is 0.75, giving 0.8125,
    // while alpha has dropped from 1.6 to 0.4.
    burst->transform().SetLocalScale(Vec3(burstSize * 0.5f * (0.25f + 0.75f * grow)));
    burst->color.a = burstAge_ < 1.f ? 1.6f * fade : 0.f;
  }
  if (countLabel && labelKnown_) {
    if (flashAge_ < 1.f) flashAge_ = std::min(1.f, flashAge_ + dt / std::max(flashSeconds, 1e-3f));
    // Falls from 1 to 0, so the label ends at exactly its saved scale and colour. At half age k is
    // 0.25 and the scale 1.1125 times normal.
    const float k = (1.f - flashAge_) * (1.f - flashAge_);
    countLabel->transform().SetLocalScale(labelScale_ * (1.f + 0.45f * k));
    countLabel->color = glm::mix(labelColor_, flashColor, k);
  }
}

void CollectibleCues::Point(bool playing) {
  if (!pointer) return;
  // Hidden first, so each early return below leaves it hidden.
  pointer->enabled = false;
  if (!playing || !view) return;
  const Transform& eye = view->transform();
  const Vec3 origin = eye.position();
  const Quat toLocal = glm::conjugate(eye.rotation());
  // The factor 0.9 narrows the view, so a collectible at the very edge still counts as out of
  // sight. At 60 degrees this is about 0.52: ten units ahead, it must lie within 5.2 units of the
  // centre vertically.
  const float tanY = std::tan(0.5f * view->fieldOfView * math::kDeg2Rad) * 0.9f;
  const float tanX = tanY * view->aspect;
  const GameObject* nearest = nullptr;
  float best = 0.f;
  for (const Tracked& t : tracked_) {
    if (!t.object->activeInHierarchy()) continue;
    const Vec3 local = toLocal * (t.lastPosition - origin);
    // A single active collectible in view is enough to need no pointer, whichever one is nearest.
    if (local.z > 0.f && std::abs(local.x) < tanX * local.z && std::abs(local.y) < tanY * local.z) return;
    const float d = glm::length(local);
    if (!nearest || d < best) {
      nearest = t.object;
      best = d;
    }
  }
  if (!nearest) return;
  // Toward it across the view: straight behind counts as below.
  Vec3 local = toLocal * (nearest->transform().position() - origin);
  Vec2 across(local.x, local.y);
  // A vector this short has no usable direction, and normalizing zero would give NaN.
  if (glm::length(across) < 1e-4f) across = Vec2(0.f, -1.f);
  across = glm::normalize(across);
  const Vec3 spot(across * pointerOffset, pointerDistance);
  pointer->transform().SetPosition(origin + eye.rotation() * spot);
  pointer->transform().SetRotation(eye.rotation() * math::LookRotation(Vec3(across, 0.f), Vec3(0.f, 0.f, -1.f)));
  pointer->enabled = true;
}

void CollectibleCues::Update() {
  const bool playing = LevelRun::gameState() == LevelRun::kPlaying && gameManager;
  const int level = gameManager ? gameManager->levelNumber() : 0;
  if (level != trackedLevel_) Track(level);
  const float dt = Time::deltaTime();
  const Vec3 ear = view ? view->transform().position() : Vec3(0.f);
  for (Tracked& t : tracked_) {
    const bool active = t.object->activeInHierarchy();
    // Updated only while active, so the burst appears where the object was last seen.
    if (active) t.lastPosition = t.object->transform().position();
    if (active && playing) Listen(t, ear, dt);
    // Hidden while a level runs: picked up. (Leaving a level sets
    // gameState 0 first, so what it hides makes no burst; the last pick-up
    // of a level is seen with gameState already 2.)
    if (t.wasActive && !active && LevelRun::gameState() != LevelRun::kNoLevel) {
      Pick(t.lastPosition);
      if (burst)
        if (const auto* gem = t.object->GetComponent<MeshRenderer>()) burst->color = Color(Vec3(gem->color), 0.f);
    }
    // Stored after the comparison, so each disappearance is reported once.
    t.wasActive = active;
  }
  Animate(dt);
  Point(playing);
}

}  // namespace gf
