/*
 * Keeps the object tree and drives component lifecycles as parts of it switch on or off. SetActive
 * records the object's own flag, then hands over to EnterHierarchy or LeaveHierarchy, which
 * recurse through children. Each flag is set before the callback it guards, so a callback that
 * calls SetActive again meets up-to-date state and nothing runs twice.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Scene.h"
#include "engine/Trace.h"

namespace gf {

// ---- GameObject ----------------------------------------------------------------

GameObject::GameObject(Scene& scene, std::string n) : name(std::move(n)), scene_(&scene) {
  transform_.owner_ = this;
  transform_.store_ = &scene.transforms();
  transform_.index_ = scene.transforms().Add(*this);
}

GameObject::~GameObject() = default;

std::string GameObject::Path() const {
  std::string p = parent_ ? parent_->Path() : std::string();
  p += '/';
  p += name;
  return p;
}

GameObject* GameObject::FindChild(std::string_view n) const {
  for (GameObject* c : children_)
    if (c->name == n) return c;
  return nullptr;
}

Component* GameObject::AddComponentRaw(std::unique_ptr<Component> c, const char* typeName, uint32_t hooks) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  raw->typeName_ = typeName;
  raw->hooks_ = hooks;
  components_.push_back(std::move(c));
  scene_->RegisterComponent(raw);
  // On an active object the component catches up at once; otherwise EnterHierarchy wakes it later.
  if (activeInHierarchy_) {
    raw->awoken_ = true;
    raw->Awake();
    // Checked again because Awake may have switched the object off, or off and on, which already
    // enables this component.
    if (activeInHierarchy_ && !raw->enabled_) {
      raw->enabled_ = true;
      raw->OnEnable();
      scene_->QueueStart(raw);
    }
  }
  return raw;
}

void GameObject::SetParent(GameObject* p) {
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  transform_.parent_ = p ? &p->transform_ : nullptr;
  if (p) p->children_.push_back(this);
  transform_.store_->Reparented(transform_.index_, p ? &p->transform_ : nullptr);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Trace::Active(*this, active);
  if (!scene_->isActivated()) return;
  // Under an inactive parent only the flag changes; the parent's EnterHierarchy reads it later.
  const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  if (!parentActive) return;
  if (active)
    EnterHierarchy();
  else
    LeaveHierarchy();
}

void GameObject::EnterHierarchy() {
  if (activeInHierarchy_) return;
  activeInHierarchy_ = true;
  // Indexed, with the size read each time, because a handler may add components and reallocate the
  // vector.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!activeInHierarchy_) return;  // a handler switched us off again
    if (!c->awoken_) {
      c->awoken_ = true;
      c->Awake();
    }
    if (activeInHierarchy_ && !c->enabled_) {
      c->enabled_ = true;
      c->OnEnable();
      if (!c->started_) scene_->QueueStart(c);
    }
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    GameObject* ch = children_[i];
    if (activeInHierarchy_ && ch->activeSelf_) ch->EnterHierarchy();
  }
}

void GameObject::LeaveHierarchy() {
  if (!activeInHierarchy_) return;
  activeInHierarchy_ = false;
  for (auto& up : components_) {
    Component* c = up.get();
    if (c->enabled_) {
      // awoken_ stays set, so a return to the hierarchy runs OnEnable without a second Awake.
      c->enabled_ = false;
      c->StopAllRoutines();
      c->OnDisable();
      c->connections_.clear();
    }
  }
  for (GameObject* ch : children_)
    if (ch->activeInHierarchy_) ch->LeaveHierarchy();
}

}  // namespace gf
