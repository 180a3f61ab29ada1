// Scene: owns every object of the running level file and walks them for the
// frame loop. A runtime runs one scene at a time (SceneManager::current());
// loading another replaces it whole at the end of a frame (SceneManager).
//
// Order: objects are kept in hierarchy order (parents before children, in the
// order the scene file lists them), and every per-frame walk visits
// components in that order. Objects are created only while a scene is built.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Spins.h"

namespace gf {

class Runtime;

class Scene {
 public:
  explicit Scene(std::string name = "untitled");
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // First active object with this tag in the running scene, or null.
  static GameObject* FindWithTag(std::string_view tag);
  // "/A/B/C" in the running scene, active or not, or null.
  static GameObject* Find(std::string_view path);

  const std::string& name() const { return name_; }
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  GameObject* FindPath(std::string_view path) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  std::vector<GameObject*> roots() const;

  // Makes this the current runtime's running scene and brings every active
  // object into the hierarchy (Awake, OnEnable in hierarchy order).
  void Activate();
  bool isActivated() const { return activated_; }

  // Frame loop steps (Engine.cpp).
  void RunPendingStarts();
  void RunFixedUpdate();
  void RunUpdate();

  // Leaves the components of these registered types out of every Update
  // and FixedUpdate from now on, those already here and those to come; they
  // still wake, enable, start, listen and run their routines. For a run
  // flown where nobody sees or hears it: work that only draws or sounds,
  // and that nothing else reads, need not be done.
  void SkipUpdatesOf(std::vector<std::string> typeNames);

  // Called by the lifecycle.
  void QueueStart(Component* c);
  void RegisterComponent(Component* c);

  size_t componentCount() const { return all_.size(); }
  TransformStore& transforms() { return transforms_; }
  Spins& spins() { return spins_; }

 private:
  bool Skipped(const Component* c) const;

  Runtime* runtime_ = nullptr;  // the one running this scene, once activated
  std::string name_;
  TransformStore transforms_;  // outlives the objects whose poses it holds
  Spins spins_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> all_;
  std::vector<Component*> updates_;
  std::vector<Component*> fixedUpdates_;
  std::vector<Component*> pendingStart_;
  std::vector<std::string> skipped_;  // type names left out of the updates
  bool activated_ = false;
};

}  // namespace gf
