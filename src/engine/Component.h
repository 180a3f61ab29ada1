// Component: a behaviour attached to a GameObject. The engine calls it, in
// this order and never otherwise:
//
//   1. Awake        the first time its object is active in the hierarchy
//   2. OnEnable     each time the object enters the active hierarchy
//   3. Start        once, at the start of the first frame after OnEnable and
//                   before the first FixedUpdate/Update; never in the middle
//                   of an iteration over components
//   4. FixedUpdate  each fixed step, then Update and routines each frame
//   5. OnDisable    when the object leaves the active hierarchy (its routines
//                   stop before it; the events it listens to with Connect
//                   are let go right after it)
//   6. OnDestroy    when the scene unloads
//   OnTriggerEnter/Stay/Exit(other) after each physics step.
//
// Components are created only by the scene loader (or by tests building a
// scene in code); the game never creates, destroys or copies them. The fields
// a scene file sets are declared once, where the members are
// (engine/Fields.h); readers and writers reach them through `Fields(v)`.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/Event.h"
#include "engine/Fields.h"
#include "engine/Routine.h"

namespace gf {

class GameObject;
class Transform;
class Collider;

// Marks a reference a component cannot work without: declared
// GF_REQUIRED(Transform*, target) (engine/Fields.h), or in a hand-written
// Fields as v("target", target, kRequired).
// A scene that leaves it out or sets it to null is refused when it loads
// (for a list of references: any null element). See engine/scene/SceneIO.h.
struct Required {};
inline constexpr Required kRequired{};

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  // Enabled and its object is active in the hierarchy: it gets updates.
  bool isActiveAndEnabled() const { return enabled_; }
  bool started() const { return started_; }

  template <class T>
  T* GetComponent() const;

  RoutineHandle StartRoutine(Routine r) { return Routines::Start(this, std::move(r)); }
  void StopAllRoutines() { Routines::StopAll(this); }

  // Listens to `event` with one of this component's methods until the
  // component is disabled: the engine drops the connection after OnDisable.
  template <class E, class T, class... A>
  void Connect(E& event, void (T::*method)(A...)) {
    connections_.push_back(event.Subscribe(static_cast<T*>(this), method));
  }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}

  enum Hook : uint32_t { kUpdate = 1, kFixedUpdate = 2, kTrigger = 4 };
  uint32_t hooks() const { return hooks_; }
  const char* typeName() const { return typeName_; }

 private:
  friend class GameObject;
  friend class Scene;
  friend class Routines;
  GameObject* gameObject_ = nullptr;
  const char* typeName_ = "Component";
  uint32_t hooks_ = 0;
  bool awoken_ = false;
  bool enabled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  int routineCount_ = 0;
  std::vector<Connection> connections_;  // dropped after OnDisable
};

// The name T was registered under for scene files (Registry::Register), or
// null for a type no module registers; a component added in code is recorded
// under it, so a dump of the scene writes it as a loaded one would be.
template <class T>
struct RegisteredName {
  static inline const char* name = nullptr;
};

// Which of the engine's per-frame hooks T overrides, so that a frame only
// visits components that have work to do.
template <class T>
constexpr uint32_t HookMask() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= Component::kUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= Component::kFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)> ||
                !std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider&)> ||
                !std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>)
    m |= Component::kTrigger;
  return m;
}

}  // namespace gf

#include "engine/GameObject.h"

namespace gf {
inline Transform& Component::transform() const { return gameObject_->transform(); }
template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
}  // namespace gf
