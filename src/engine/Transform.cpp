/*
 * Routes pose changes through the store, which forgets the cached world matrices at and below the
 * changed row and tells the watcher. World setters first convert their value into the parent's
 * space, then use the local setters. Watch bits, the has-children bit and the matrix-known bit
 * share one flags byte per row.
 */
#include "engine/Transform.h"

#include "engine/GameObject.h"

namespace gf {

// ---- Transform ---------------------------------------------------------------

void Transform::SetLocalPosition(Vec3 p) {
  TransformStore::Local l = store_->local(index_);
  l.position = p;
  store_->Set(index_, l, TransformStore::kMove);
}

void Transform::SetLocalScale(Vec3 s) {
  TransformStore::Local l = store_->local(index_);
  l.scale = s;
  store_->Set(index_, l, TransformStore::kMove);
}

void Transform::SetPosition(Vec3 world) {
  Transform* p = parent();
  if (!p) {
    SetLocalPosition(world);
    return;
  }
  // Under an unturned, unscaled parent at x = 10, world x = 12 becomes local x = 2.
  SetLocalPosition(Vec3(glm::inverse(p->localToWorldMatrix()) * Vec4(world, 1.f)));
}

Quat Transform::rotation() const {
  Transform* p = parent();
  return p ? p->rotation() * localRotation() : localRotation();
}

void Transform::SetRotation(Quat world) {
  Transform* p = parent();
  SetLocalRotation(p ? glm::inverse(p->rotation()) * world : world);
}

// Multiplies scales axis by axis and ignores rotations, so it is inexact when a turned child sits
// under an unevenly scaled parent.
Vec3 Transform::lossyScale() const {
  Transform* p = parent();
  return p ? p->lossyScale() * localScale() : localScale();
}

// ---- TransformStore ----------------------------------------------------------------

TransformStore::~TransformStore() {
  if (watcher_) watcher_->StoreGone(*this);
}

uint32_t TransformStore::Add(GameObject& owner) {
  const Local* before = local_.data();
  local_.emplace_back();
  world_.emplace_back(1.f);
  parent_.push_back(kNoParent);
  flags_.push_back(0);
  cookie_.push_back(0);
  owner_.push_back(&owner);
  const uint32_t row = static_cast<uint32_t>(local_.size() - 1);
  // Rows moved as the store grew: every transform follows its own.
  if (local_.data() != before)
    for (uint32_t i = 0; i < row; ++i) owner_[i]->transform().pose_ = &local_[i];
  owner.transform().pose_ = &local_[row];
  return row;
}

void TransformStore::ChangedBelow(uint32_t i) {
  // Whatever changed above a row moves it in the world, however it turned.
  for (GameObject* child : owner_[i]->children()) {
    const uint32_t c = child->transform().index();
    const uint8_t f = flags_[c];
    flags_[c] = f & ~kWorldKnown;
    // Needs no null check: Watch sets watcher_ before any watch bit, and Unwatch clears the bits
    // before dropping it.
    if (f & (kTurn | kMove)) watcher_->TransformChanged(cookie_[c]);
    if (f & kHasChildren) ChangedBelow(c);
  }
}

void TransformStore::Reparented(uint32_t i, const Transform* parent) {
  parent_[i] = parent ? parent->index() : kNoParent;
  // The bit stays set when the last child leaves; that costs only a walk over an empty list.
  if (parent) flags_[parent->index()] |= kHasChildren;
  Changed(i, kTurn | kMove);
}

void TransformStore::ComposeWorld(uint32_t i) {
  const Local& l = local_[i];
  const Mat4 local =
      glm::translate(Mat4(1.f), l.position) * glm::mat4_cast(l.rotation) * glm::scale(Mat4(1.f), l.scale);
  // World() composes missing ancestors first, so a known row has known ancestors. Scale applies
  // before translation: scale 2 at x = 1 takes point x = 1 to 3.
  world_[i] = parent_[i] == kNoParent ? local : World(parent_[i]) * local;
  flags_[i] |= kWorldKnown;
}

void TransformStore::Watch(uint32_t i, TransformWatcher& watcher, uint32_t cookie, uint8_t changes) {
  // A new watcher displaces the old one, whose bits are cleared first so that its cookies never
  // reach the newcomer.
  if (watcher_ != &watcher) {
    if (watcher_) Unwatch(*watcher_);
    watcher_ = &watcher;
  }
  if (!watched(i)) cookie_[i] = cookie;
  flags_[i] |= changes & (kTurn | kMove);
}

void TransformStore::Unwatch(TransformWatcher& watcher) {
  if (watcher_ != &watcher) return;
  // Drops kWorldKnown as well, so matrices are composed afresh on their next read.
  for (uint8_t& f : flags_) f &= kHasChildren;
  watcher_ = nullptr;
}

}  // namespace gf
