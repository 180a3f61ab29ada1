// Physics: rigid bodies, colliders, triggers and raycasts on Bullet.
//
// Owned by the engine: one world at a time, dropped whole by Physics::Reset()
// when a scene unloads. Components register themselves when they are
// enabled and leave the world when they are disabled, so an inactive object
// never collides, triggers or is hit by a ray.
//
// Zero gravity, no damping, no sleeping. The engine steps the world itself,
// once per fixed step with exactly the fixed length (Physics::Step, called
// right after FixedUpdate on all components), so a force added in
// FixedUpdate is integrated exactly once. One step, in order:
//   1. transforms go to Bullet: kinematic bodies follow their transforms,
//      colliders without a body (static or trigger) whose transforms changed
//      since the last step take their new poses, and a dynamic body whose
//      transform was moved by game code is teleported;
//   2. Bullet integrates and resolves contacts between solid colliders;
//   3. dynamic bodies write their pose back to their transforms (position,
//      and rotation unless freezeRotation);
//   4. trigger events: this step's true overlaps are diffed with the last
//      step's and dispatched (see Physics::Step).
//
// A collider belongs to the Rigidbody on its own object; without one it is
// static. A collider below a body's object (the ship's own gaze target) is
// carried: it follows its transform, is seen by rays and triggers other
// bodies, but neither collides with anything nor triggers with its carrier.
// World scale (lossyScale) scales every collider; a sphere takes the
// largest axis.
//
// Change tracking: a transform that changes tells the world which colliders
// it moved (Transform.h), and only those are brought up to date, so a
// collider that stays still costs nothing per step or per ray. A collider's
// own fields (center, radius, size, isTrigger) are read when it is enabled
// and whenever its object moves; a body's colliders are read every step.
//
// Leaves out: joints, continuous collision detection, torques, per-layer
// collision rules, mesh colliders, and compound bodies built from colliders
// on child objects. Game code never sees a Bullet type.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class Rigidbody;
namespace physics_detail {
struct World;
struct BodyState;
}  // namespace physics_detail

class Collider : public Component {
 public:
  enum class Kind : uint8_t { None, Sphere, Box };

  Collider() = default;
  ~Collider() override;
  Collider(const Collider&) = delete;
  Collider& operator=(const Collider&) = delete;

  GF_FIELDS_BEGIN;
  GF_FIELD(bool, isTrigger) = false;
  GF_FIELD(Vec3, center){0.f};
  // The rigid body on the same object, if any.
  Rigidbody* attachedRigidbody() const;
  Kind kind() const { return kind_; }

  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;

 protected:
  explicit Collider(Kind k) : kind_(k) {}

 private:
  friend struct physics_detail::World;
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
  Kind kind_ = Kind::None;
  uint32_t slot_ = kNoSlot;  // index in the world's collider table, creation order
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Kind::Sphere) {}
  GF_FIELDS_BEGIN;
  GF_FIELD(float, radius) = 0.5f;
  GF_FIELDS_END_AFTER(Collider);
};

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Kind::Box) {}
  GF_FIELDS_BEGIN;
  GF_FIELD(Vec3, size){1.f};
  GF_FIELDS_END_AFTER(Collider);
};

class Rigidbody : public Component {
 public:
  Rigidbody() = default;
  ~Rigidbody() override;
  Rigidbody(const Rigidbody&) = delete;
  Rigidbody& operator=(const Rigidbody&) = delete;

  GF_FIELDS_BEGIN;
  GF_FIELD(float, mass) = 1.f;  // kept above a tiny minimum: a body always has mass
  GF_FIELD(bool, isKinematic) = false;
  // Contacts never spin the body; the transform's rotation stays the game's.
  GF_FIELD(bool, freezeRotation) = true;
  // The velocity it starts with, taken when it first wakes (a SetVelocity
  // before then wins).
  GF_FIELD(Vec3, initialVelocity){0.f};

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(Vec3 w);
  // A continuous force: over the next physics step the velocity changes by
  // force / mass * step. Forces are cleared after every step. Kinematic
  // bodies ignore forces.
  void AddForce(Vec3 force);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;

 private:
  friend struct physics_detail::World;
  physics_detail::BodyState* state_ = nullptr;
  // Velocities while the body has no state in a world (never enabled, or
  // after the world was dropped).
  Vec3 storedVelocity_{0.f};
  Vec3 storedAngularVelocity_{0.f};
  bool velocitySet_ = false;
};

// Pushes the Rigidbody on its own object with the same force every fixed
// step while enabled (world axes), as if FixedUpdate called AddForce: a
// scene can drive a body without a line of game code.
class ConstantForce : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(Vec3, force){0.f};

  void Awake() override;
  void FixedUpdate() override;
  bool Validate(std::string& error);
  GF_FIELDS_END;

 private:
  Rigidbody* body_ = nullptr;
};

struct Ray {
  Vec3 origin{0.f};
  Vec3 direction{0.f, 0.f, 1.f};
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0.f};
  float distance = 0.f;
  Vec3 normal{0.f};  // outward surface normal at the hit point
};

class Physics {
 public:
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  // Nearest collider (triggers included) hit by the ray within maxDistance on
  // a layer in layerMask (bit n = layer n), among active objects, against
  // the colliders' current transforms. A ray that starts inside a collider
  // does not hit that collider, so the volumes around the viewer never
  // block the gaze. Equal distances go to the collider that
  // joined the world first.
  static bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask = kAllLayers);

  // One step of dt (the frame loop's fixed step), then trigger events.
  // Trigger pairs are (trigger collider, any collider on another object) with
  // at least one of the two on a rigid body; they overlap when their volumes
  // truly intersect after the step (touching surfaces do not count). New
  // pairs get OnTriggerEnter, continuing ones OnTriggerStay, ended ones
  // OnTriggerExit, on every trigger-handling component of both objects, each
  // given the other collider. Pairs go in the order their colliders first
  // joined the world (hierarchy order for a loaded scene). A handler may deactivate objects: from then on this step
  // says nothing more to or about them; a pair that ends because one side left the active hierarchy gets its Exit on
  // the side that is still active (at the next step, or at once when it was due a Stay). A side that never heard Enter
  // never hears Exit.
  static void Step(float dt);
  static void Reset();  // scene unload: drops the whole world
};

}  // namespace gf
