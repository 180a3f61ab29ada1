/*
 * Owns a scene's objects and calls their components' hooks through its life. Activate makes it the
 * runtime's running scene and brings the active roots in; RegisterComponent sorts components into
 * update lists by their hook bits. QueueStart holds newly enabled components until
 * RunPendingStarts, and the two update passes call only those both enabled and started.
 * Runtime::Frame runs the starts first, then the fixed steps, then RunUpdate.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <iterator>

#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/Time.h"

namespace gf {

Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() {
  // A scene that is not the running one skips all the hooks and just frees its objects.
  if (runtime_ && runtime_->scenes.running == this) {
    // The teardown reaches the runtime's routines, physics and systems.
    Runtime* const outer = &Runtime::current();
    runtime_->MakeCurrent();
    // Leaving: routines first (their frames point into components), then the
    // disable and destroy calls, then the objects themselves.
    Routines::Clear();
    for (auto& o : objects_)
      for (auto& c : o->components_)
        if (c->enabled_) {
          // Cleared before the call, so OnDisable already sees the component as off.
          c->enabled_ = false;
          c->OnDisable();
          c->connections_.clear();
        }
    // A second pass, so no OnDestroy runs until every enabled component has had its OnDisable.
    for (auto& o : objects_)
      for (auto& c : o->components_) c->OnDestroy();
    // Reset only now, so the hooks above still find this scene as the running one.
    runtime_->scenes.running = nullptr;
    if (outer != runtime_) outer->MakeCurrent();
  }
}

GameObject* Scene::FindWithTag(std::string_view tag) {
  Scene* running = SceneManager::current();
  if (!running) return nullptr;
  // Takes the first match in creation order and passes over inactive objects, which FindPath does
  // not do for roots.
  for (auto& o : running->objects_)
    if (o->activeInHierarchy() && o->tag == tag) return o.get();
  return nullptr;
}

GameObject* Scene::Find(std::string_view path) {
  Scene* running = SceneManager::current();
  return running ? running->FindPath(path) : nullptr;
}

// Walks one name at a time: "/Ship/Wing" finds the root Ship, then asks it for the child Wing. A
// path without a leading slash, or "/" alone, gives null; a trailing slash is ignored.
GameObject* Scene::FindPath(std::string_view path) const {
  if (path.empty() || path[0] != '/') return nullptr;
  path.remove_prefix(1);
  GameObject* cur = nullptr;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    GameObject* next = nullptr;
    if (!cur) {
      for (auto& o : objects_)
        if (!o->parent() && o->name == part) {
          next = o.get();
          break;
        }
    } else {
      next = cur->FindChild(part);
    }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return cur;
}

std::vector<GameObject*> Scene::roots() const {
  std::vector<GameObject*> r;
  for (auto& o : objects_)
    if (!o->parent()) r.push_back(o.get());
  return r;
}

GameObject* Scene::CreateObject(std::string name, GameObject* parent) {
  // Held by pointer, so the addresses handed out stay valid when the list grows.
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject* o = objects_.back().get();
  if (parent) o->SetParent(parent);
  // Before Activate an object is only stored, and Activate brings it in later. The parent is set
  // first because its active state decides whether the object enters now.
  if (activated_ && (!parent || parent->activeInHierarchy()) && o->activeSelf()) o->EnterHierarchy();
  return o;
}

bool Scene::Skipped(const Component* c) const {
  // A type no module registers has no name, and is never skipped.
  return c->typeName_ && std::find(skipped_.begin(), skipped_.end(), c->typeName_) != skipped_.end();
}

void Scene::RegisterComponent(Component* c) {
  all_.push_back(c);
  if (Skipped(c)) return;
  if (c->hooks_ & Component::kUpdate) updates_.push_back(c);
  if (c->hooks_ & Component::kFixedUpdate) fixedUpdates_.push_back(c);
}

void Scene::SkipUpdatesOf(std::vector<std::string> typeNames) {
  // The names are kept as well as applied, so components registered later are skipped too.
  skipped_.insert(skipped_.end(), std::make_move_iterator(typeNames.begin()), std::make_move_iterator(typeNames.end()));
  auto skipped = [this](const Component* c) { return Skipped(c); };
  std::erase_if(updates_, skipped);
  std::erase_if(fixedUpdates_, skipped);
}

void Scene::Activate() {
  // Remembered because the destructor may run while another runtime is current.
  runtime_ = &Runtime::current();
  runtime_->scenes.running = this;
  activated_ = true;
  for (auto& o : objects_)
    if (!o->parent() && o->activeSelf()) o->EnterHierarchy();
}

void Scene::QueueStart(Component* c) {
  // Keeps a component in the queue at most once and starts it once in its life, however often it
  // is enabled.
  if (c->startQueued_ || c->started_) return;
  c->startQueued_ = true;
  pendingStart_.push_back(c);
}

void Scene::RunPendingStarts() {
  // A Start may enable more components; they start in this same pass.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    // Cleared before the check below, so that a component disabled while waiting can be queued
    // again.
    c->startQueued_ = false;
    if (c->started_ || !c->enabled_) continue;  // re-queued on its next enable
    // Set before the call, so a component that re-enables itself inside Start is not queued a
    // second time.
    c->started_ = true;
    c->Start();
  }
  pendingStart_.clear();
}

void Scene::RunFixedUpdate() {
  // Goes by index because a hook may register components, and a growing list would invalidate
  // iterators.
  for (size_t i = 0; i < fixedUpdates_.size(); ++i) {
    Component* c = fixedUpdates_[i];
    if (c->enabled_ && c->started_) c->FixedUpdate();
  }
}

void Scene::RunUpdate() {
  // Done before the Updates, so they read transforms already turned for this frame.
  spins_.Turn(transforms_, Time::deltaTime());
  for (size_t i = 0; i < updates_.size(); ++i) {
    Component* c = updates_[i];
    // A component added during this pass may be reached by the loop, but is held back until its
    // Start has run.
    if (c->enabled_ && c->started_) c->Update();
  }
}

}  // namespace gf
