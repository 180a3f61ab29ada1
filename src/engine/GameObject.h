// GameObject and Transform: the scene's objects and their poses.
//
// An object has a name, a tag, a layer, its own active flag (activeSelf), a
// parent and children, one Transform and a list of components. It is active
// in the hierarchy when it and every ancestor are active. SetActive runs the
// lifecycle of every component that enters or leaves the active hierarchy
// (Component.h), depth first in hierarchy order, before it returns; it is
// safe to call from any update, handler or routine.
//
// Objects belong to their Scene and live exactly as long as it does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Transform.h"

namespace gf {

class Component;
class Scene;

class GameObject {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  Scene& scene() const { return *scene_; }
  // "/Root/Child/Grandchild"
  std::string Path() const;
  GameObject* FindChild(std::string_view name) const;

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (GameObject* c : children_)
      if (auto* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Building a scene (loader and tests). Not for game code.
  template <class T, class... A>
  T* AddComponent(A&&... args);
  Component* AddComponentRaw(std::unique_ptr<Component> c, const char* typeName, uint32_t hooks);
  void SetParent(GameObject* parent);
  void SetActiveSelfNoNotify(bool active) { activeSelf_ = active; }

 private:
  friend class Scene;
  void EnterHierarchy();
  void LeaveHierarchy();

  Scene* scene_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
};

}  // namespace gf

#include "engine/Component.h"

namespace gf {
template <class T, class... A>
T* GameObject::AddComponent(A&&... args) {
  auto c = std::make_unique<T>(std::forward<A>(args)...);
  T* raw = c.get();
  const char* name = RegisteredName<T>::name;
  AddComponentRaw(std::move(c), name ? name : "Component", HookMask<T>());
  return raw;
}
}  // namespace gf
