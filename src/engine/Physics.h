// Physics: rigid bodies, colliders and triggers on Bullet.
//
// Zero gravity, no damping, no sleeping. The engine steps the world itself,
// once per fixed step with exactly the fixed length, so a force added in
// FixedUpdate is integrated exactly once. Trigger events (enter, stay, exit)
// come from comparing this step's overlaps with the last step's and go to the
// components of both objects. Raycasts serve the gaze.
//
// Leaves out: collision response between solid bodies beyond what Bullet does
// by default, joints, continuous collision detection, torques.
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class Rigidbody;

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{0.f};
  // The rigid body on the same object, if any.
  Rigidbody* attachedRigidbody() const;
  template <class V>
  void Fields(V& v) {
    v("isTrigger", isTrigger);
    v("center", center);
  }
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  template <class V>
  void Fields(V& v) {
    Collider::Fields(v);
    v("radius", radius);
  }
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1.f};
  template <class V>
  void Fields(V& v) {
    Collider::Fields(v);
    v("size", size);
  }
};

class Rigidbody : public Component {
 public:
  float mass = 1.f;
  bool isKinematic = false;

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 w);
  // A continuous force: over the next physics step the velocity changes by
  // force / mass * step. Forces are cleared after every step.
  void AddForce(Vec3 force);

  template <class V>
  void Fields(V& v) {
    v("mass", mass);
    v("isKinematic", isKinematic);
  }
};

struct Ray {
  Vec3 origin{0.f};
  Vec3 direction{0.f, 0.f, 1.f};
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0.f};
  float distance = 0.f;
};

class Physics {
 public:
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  // Nearest collider (triggers included) hit by the ray within maxDistance on
  // a layer in layerMask (bit n = layer n), among active objects.
  static bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask = kAllLayers);
  static void Step(float dt);  // frame loop: one step, then trigger events
  static void Reset();         // scene unload
};

}  // namespace gf
