// Bullet backend of Physics.h.
//
// Bullet does the dynamics only: rigid bodies (with a compound of the solid
// colliders on their object) and static solid colliders. Triggers and rays
// are answered here, with exact sphere/box geometry over our own AABB tree
// of every active collider: Bullet's own trigger machinery reports AABB
// overlap, which enters early and leaves late, and its narrowphase runs on
// the poses from before the step.
#include "engine/physics/Physics.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/physics/Geometry.h"

namespace gf {
namespace physics_detail {
namespace {

constexpr float kMinMass = 1e-7f;
constexpr uint32_t kNone = 0xFFFFFFFFu;

btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// World pose of a transform without building matrices: the same composition
// as Transform::localToWorldMatrix for every chain without shear, and cheap
// enough to run over thousands of static colliders each step.
Pose LocalPose(const Transform& t) { return {t.localPosition(), t.localRotation(), t.localScale()}; }

Pose Compose(const Pose& parent, const Transform& t) {
  return {parent.pos + parent.rot * (parent.scale * t.localPosition()), parent.rot * t.localRotation(),
          parent.scale * t.localScale()};
}

Pose WorldPose(const Transform& t) {
  const Transform* p = t.parent();
  return p ? Compose(WorldPose(*p), t) : LocalPose(t);
}

bool IsBelow(const GameObject& o, const GameObject& ancestor) {
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

bool CarriedByBody(const GameObject& o) {
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (p->GetComponent<Rigidbody>()) return true;
  return false;
}

Params ParamsOf(const Collider& c) {
  Params p;
  p.center = c.center;
  p.trigger = c.isTrigger ? 1u : 0u;
  if (c.kind() == Collider::Kind::Sphere) p.radius = static_cast<const SphereCollider&>(c).radius;
  if (c.kind() == Collider::Kind::Box) p.size = static_cast<const BoxCollider&>(c).size;
  return p;
}

// Everything a collider's volume is computed from.
struct VolumeKey {
  const Transform* parent = nullptr;
  Pose parentPose;
  Pose local;
  Params params;
};

// Bitwise differences, ORed without branches: the test that runs for every
// static collider every step. A NaN cannot make a collider look changed
// forever.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t Diff(float a, float b) { return Bits(a) ^ Bits(b); }
uint32_t Diff(Vec3 a, Vec3 b) { return Diff(a.x, b.x) | Diff(a.y, b.y) | Diff(a.z, b.z); }
uint32_t Diff(Quat a, Quat b) { return Diff(a.x, b.x) | Diff(a.y, b.y) | Diff(a.z, b.z) | Diff(a.w, b.w); }
uint32_t Diff(const Pose& a, const Pose& b) { return Diff(a.pos, b.pos) | Diff(a.rot, b.rot) | Diff(a.scale, b.scale); }
uint32_t Diff(const Transform& t, const Pose& b) {
  return Diff(t.localPosition(), b.pos) | Diff(t.localRotation(), b.rot) | Diff(t.localScale(), b.scale);
}
// A sphere about its own origin is the same volume however it turns, so its
// own rotation is not a change: spinning collectibles then cost one
// comparison a step instead of a new volume.
uint32_t DiffForVolume(const Collider& c, const Transform& t, const Pose& b) {
  if (c.kind() == Collider::Kind::Sphere && c.center == Vec3(0.f))
    return Diff(t.localPosition(), b.pos) | Diff(t.localScale(), b.scale);
  return Diff(t, b);
}
uint32_t Diff(const Collider& c, const Params& p) {
  uint32_t d = Diff(c.center, p.center) | static_cast<uint32_t>(c.isTrigger != (p.trigger != 0));
  if (c.kind() == Collider::Kind::Sphere) d |= Diff(static_cast<const SphereCollider&>(c).radius, p.radius);
  if (c.kind() == Collider::Kind::Box) d |= Diff(static_cast<const BoxCollider&>(c).size, p.size);
  return d;
}

}  // namespace

struct ColliderSlot {
  Collider* collider = nullptr;  // null once the component is gone
  BodyState* body = nullptr;     // the rigid body on the same object, if any
  btDbvtNode* leaf = nullptr;    // in the index while active
  uint32_t epoch = 0;            // a new life each time it is enabled
  bool active = false;
  bool fresh = false;             // volume computed from the current pose and params
  bool dirty = false;             // waiting in World::dirty for its Refresh
  uint32_t nextOnObject = kNone;  // the next collider on the same object
  // What the volume was computed from: comparing it is far cheaper than
  // composing the world pose again for every static collider every step.
  VolumeKey key;
  Pose pose;
  Volume volume;
  // A solid collider without a body collides through Bullet as a static object.
  std::unique_ptr<btCollisionShape> staticShape;
  std::unique_ptr<btCollisionObject> staticObject;
};

struct BodyState {
  Rigidbody* rb = nullptr;
  std::unique_ptr<btCompoundShape> shape;
  std::vector<std::unique_ptr<btCollisionShape>> childShapes;
  std::unique_ptr<btRigidBody> body;
  std::vector<uint32_t> colliders;  // slots on the same object
  // What the Bullet body was built with.
  std::vector<std::pair<Pose, Params>> built;
  float builtMass = -1.f;
  bool builtKinematic = false, builtFrozen = false;
  bool dirty = true;
  bool inWorld = false;
  Pose written;  // the pose last exchanged with the transform
  Vec3 force{0.f};
};

struct Pair {
  uint32_t lo, hi;            // slots, lo < hi
  uint32_t epochLo, epochHi;  // the lives that overlap
  uint8_t told = 0;           // sides that heard Enter: 1 = lo, 2 = hi
  bool operator<(const Pair& o) const {
    if (lo != o.lo) return lo < o.lo;
    if (hi != o.hi) return hi < o.hi;
    if (epochLo != o.epochLo) return epochLo < o.epochLo;
    return epochHi < o.epochHi;
  }
};

// Colliders that move are told so by their transforms (Transform.h): a step
// or a ray refreshes only those, and a collider that never moves is never
// visited again after it joins.
// Bullet's default pools hold 4096 contact manifolds and as many collision
// algorithms, cleared on every world's making: a few megabytes written at
// each scene load (and each run verified) for a game whose one ship touches
// a handful of things. Past the pools Bullet allocates as it goes, so the
// size changes no step's result.
btDefaultCollisionConstructionInfo SmallPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 64;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
  return info;
}

struct World final : TransformWatcher {
  btDefaultCollisionConfiguration config{SmallPools()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  btDbvt index;
  std::vector<ColliderSlot> slots;
  std::vector<std::unique_ptr<BodyState>> bodies;  // creation order
  std::vector<Pair> pairs;                         // last step's, sorted
  std::vector<Pair> current;                       // scratch
  std::vector<Pair> spare;                         // scratch
  std::vector<uint32_t> candidates;                // scratch
  std::vector<uint32_t> dirty;                     // slots to refresh, in the order they moved
  std::vector<TransformStore*> stores;             // whose rows we watch

  World() { dynamics.setGravity(btVector3(0, 0, 0)); }

  ~World() {
    for (TransformStore* st : stores) st->Unwatch(*this);
    // Bullet's world walks its objects when it goes; take them out first.
    for (auto& b : bodies) {
      if (b->inWorld) dynamics.removeRigidBody(b->body.get());
      b->rb->state_ = nullptr;
      b->rb->storedVelocity_ = FromBt(b->body->getLinearVelocity());
      b->rb->storedAngularVelocity_ = FromBt(b->body->getAngularVelocity());
    }
    for (auto& s : slots) {
      if (s.staticObject) dynamics.removeCollisionObject(s.staticObject.get());
      if (s.collider) s.collider->slot_ = Collider::kNoSlot;
    }
  }

  // The current runtime's world, or null before its first collider or body.
  static World* Current() { return Runtime::current().physics.get(); }
  static World& Get() {
    auto& world = Runtime::current().physics;
    if (!world) world.reset(new World());
    return *world;
  }

  // ---- change tracking ---------------------------------------------------------

  void TransformChanged(uint32_t firstSlot) override {
    for (uint32_t s = firstSlot; s != kNone; s = slots[s].nextOnObject) MarkDirty(s);
  }

  void StoreGone(TransformStore& st) override {
    stores.erase(std::remove(stores.begin(), stores.end(), &st), stores.end());
  }

  void MarkDirty(uint32_t slot) {
    ColliderSlot& s = slots[slot];
    if (s.dirty) return;
    s.dirty = true;
    dirty.push_back(slot);
  }

  // A new slot hears of its object's moves from now on. A centred sphere is
  // the same volume however its own object turns, so a spinning collectible
  // tells us nothing.
  void WatchTransform(uint32_t slot) {
    const Collider& c = *slots[slot].collider;
    const Transform& t = c.transform();
    TransformStore& st = t.store();
    if (std::find(stores.begin(), stores.end(), &st) == stores.end()) stores.push_back(&st);
    uint8_t changes = TransformStore::kMove;
    if (c.kind() != Collider::Kind::Sphere || c.center != Vec3(0.f)) changes |= TransformStore::kTurn;
    if (st.watched(t.index())) {
      uint32_t last = st.cookie(t.index());
      while (slots[last].nextOnObject != kNone) last = slots[last].nextOnObject;
      slots[last].nextOnObject = slot;
    }
    st.Watch(t.index(), *this, slot, changes);
  }

  // Brings every collider that moved since the last call up to date, in
  // slot order (the order a walk over all of them would take), so the tree
  // and Bullet see the same sequence of updates whatever order things moved.
  void RefreshMoved() {
    if (dirty.empty()) return;
    std::sort(dirty.begin(), dirty.end());
    for (uint32_t slot : dirty) {
      ColliderSlot& s = slots[slot];
      s.dirty = false;
      if (s.active && s.collider) Refresh(slot);
    }
    dirty.clear();
  }

  bool Alive(uint32_t slot, uint32_t epoch) const {
    const ColliderSlot& s = slots[slot];
    return s.active && s.collider && s.epoch == epoch;
  }

  // ---- colliders ---------------------------------------------------------------

  void EnableCollider(Collider& c) {
    if (c.slot_ == Collider::kNoSlot) {
      c.slot_ = static_cast<uint32_t>(slots.size());
      slots.emplace_back();
      slots.back().collider = &c;
      WatchTransform(c.slot_);
    }
    ColliderSlot& s = slots[c.slot_];
    if (s.active) return;
    s.active = true;
    ++s.epoch;
    s.fresh = false;
    if (Rigidbody* rb = c.attachedRigidbody()) AttachToBody(c.slot_, BodyFor(*rb));
    Refresh(c.slot_);
  }

  void DisableCollider(uint32_t slot) {
    ColliderSlot& s = slots[slot];
    if (!s.active) return;
    s.active = false;
    if (s.leaf) {
      index.remove(s.leaf);
      s.leaf = nullptr;
    }
    DropStatic(s);
    if (s.body) DetachFromBody(slot);
  }

  void DestroyCollider(uint32_t slot) {
    DisableCollider(slot);
    slots[slot].collider = nullptr;
  }

  void AttachToBody(uint32_t slot, BodyState* b) {
    ColliderSlot& s = slots[slot];
    if (s.body == b) return;
    if (s.body) DetachFromBody(slot);
    s.body = b;
    b->colliders.push_back(slot);
    b->dirty = true;
    DropStatic(s);
    s.fresh = false;
    MarkDirty(slot);
  }

  void DetachFromBody(uint32_t slot) {
    ColliderSlot& s = slots[slot];
    BodyState* b = s.body;
    b->colliders.erase(std::remove(b->colliders.begin(), b->colliders.end(), slot), b->colliders.end());
    b->dirty = true;
    s.body = nullptr;
    s.fresh = false;
    MarkDirty(slot);
  }

  void DropStatic(ColliderSlot& s) {
    if (!s.staticObject) return;
    dynamics.removeCollisionObject(s.staticObject.get());
    s.staticObject.reset();
    s.staticShape.reset();
  }

  static std::unique_ptr<btCollisionShape> MakeShape(Collider::Kind kind, const Params& p, Vec3 scale) {
    if (kind == Collider::Kind::Sphere) return std::make_unique<btSphereShape>(std::fabs(p.radius) * MaxAbs(scale));
    if (kind == Collider::Kind::Box) return std::make_unique<btBoxShape>(ToBt(glm::abs(0.5f * p.size * scale)));
    return nullptr;
  }

  // Brings a collider's volume, its index leaf and (for a solid collider
  // without a body) its Bullet object up to date with its transform.
  void Refresh(uint32_t slot) {
    ColliderSlot& s = slots[slot];
    const Collider& c = *s.collider;
    const GameObject* parentObject = c.gameObject().parent();
    const Transform& t = c.transform();
    const Transform* parent = parentObject ? &parentObject->transform() : nullptr;
    Pose parentPose;
    if (parent) parentPose = WorldPose(*parent);
    if (s.fresh && parent == s.key.parent &&
        (DiffForVolume(c, t, s.key.local) | Diff(parentPose, s.key.parentPose) | Diff(c, s.key.params)) == 0)
      return;
    VolumeKey key{parent, parentPose, LocalPose(t), ParamsOf(c)};
    const Params& params = key.params;
    const Pose pose = key.parent ? Compose(key.parentPose, t) : key.local;
    const bool shapeChanged = !s.fresh || params != s.key.params || pose.scale != s.pose.scale;
    s.key = key;
    s.pose = pose;
    s.fresh = true;
    s.volume = VolumeOf(c.kind(), pose, params);
    btDbvtVolume box = btDbvtVolume::FromMM(ToBt(s.volume.min), ToBt(s.volume.max));
    // A spinning sphere keeps its box: moving its leaf would take it out of
    // the tree and put it back, the dearest part of a step in a crowded level.
    if (s.leaf) {
      if (NotEqual(s.leaf->volume, box)) index.update(s.leaf, box);
    } else
      s.leaf = index.insert(box, reinterpret_cast<void*>(static_cast<uintptr_t>(slot)));

    // A solid collider below a body's object moves with that body, so as a
    // static obstacle it would only push against its own carrier.
    const bool wantStatic = !s.body && !params.trigger && c.kind() != Collider::Kind::None &&
                            (s.staticObject || !CarriedByBody(c.gameObject()));
    if (!wantStatic) {
      DropStatic(s);
      return;
    }
    const btTransform placed(ToBt(pose.rot), ToBt(s.volume.center));
    if (!s.staticObject || shapeChanged) {
      DropStatic(s);
      s.staticShape = MakeShape(c.kind(), params, pose.scale);
      s.staticObject = std::make_unique<btCollisionObject>();
      s.staticObject->setCollisionShape(s.staticShape.get());
      s.staticObject->setWorldTransform(placed);
      dynamics.addCollisionObject(s.staticObject.get(), btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    } else {
      s.staticObject->setWorldTransform(placed);
      dynamics.updateSingleAabb(s.staticObject.get());
    }
  }

  // ---- bodies --------------------------------------------------------------------

  BodyState* BodyFor(Rigidbody& rb) {
    if (rb.state_) return rb.state_;
    auto b = std::make_unique<BodyState>();
    b->rb = &rb;
    b->shape = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, b->shape.get());
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setActivationState(DISABLE_DEACTIVATION);
    b->body->setLinearVelocity(ToBt(rb.storedVelocity_));
    b->body->setAngularVelocity(ToBt(rb.storedAngularVelocity_));
    rb.state_ = b.get();
    bodies.push_back(std::move(b));
    BodyState* state = rb.state_;
    // Colliders that came up before the body on the same object join it.
    for (auto& comp : rb.gameObject().components())
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->slot_ != Collider::kNoSlot && slots[c->slot_].active)
        AttachToBody(c->slot_, state);
    return state;
  }

  void EnableBody(Rigidbody& rb) {
    BodyState* b = BodyFor(rb);
    if (b->inWorld) return;
    Rebuild(*b);
    PlaceFromTransform(*b);
    dynamics.addRigidBody(b->body.get());
    b->inWorld = true;
  }

  void DisableBody(BodyState& b) {
    if (!b.inWorld) return;
    dynamics.removeRigidBody(b.body.get());
    b.inWorld = false;
  }

  void DestroyBody(BodyState* b) {
    DisableBody(*b);
    for (uint32_t slot : std::vector<uint32_t>(b->colliders)) DetachFromBody(slot);
    bodies.erase(std::find_if(bodies.begin(), bodies.end(), [&](auto& p) { return p.get() == b; }));
  }

  void PlaceFromTransform(BodyState& b) {
    const Pose p = WorldPose(b.rb->transform());
    btTransform t(ToBt(p.rot), ToBt(p.pos));
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    b.written = p;
  }

  bool NeedsRebuild(BodyState& b) {
    const Rigidbody& rb = *b.rb;
    if (b.dirty || std::max(rb.mass, kMinMass) != b.builtMass || rb.isKinematic != b.builtKinematic ||
        rb.freezeRotation != b.builtFrozen || b.built.size() != b.colliders.size())
      return true;
    for (size_t i = 0; i < b.colliders.size(); ++i) {
      const Collider& c = *slots[b.colliders[i]].collider;
      if (b.built[i].second != ParamsOf(c) || b.built[i].first.scale != WorldPose(c.transform()).scale) return true;
    }
    return false;
  }

  // Rebuilds the Bullet body's compound from the solid colliders on its
  // object and applies mass, kinematic and frozen rotation.
  void Rebuild(BodyState& b) {
    const Rigidbody& rb = *b.rb;
    const bool wasIn = b.inWorld;
    if (wasIn) dynamics.removeRigidBody(b.body.get());

    auto shape = std::make_unique<btCompoundShape>();
    std::vector<std::unique_ptr<btCollisionShape>> children;
    b.built.clear();
    for (uint32_t slot : b.colliders) {
      const Collider& c = *slots[slot].collider;
      const Pose pose = WorldPose(c.transform());
      const Params params = ParamsOf(c);
      b.built.emplace_back(pose, params);
      if (params.trigger) continue;
      auto child = MakeShape(c.kind(), params, pose.scale);
      if (!child) continue;
      shape->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(pose.scale * params.center)), child.get());
      children.push_back(std::move(child));
    }
    b.body->setCollisionShape(shape.get());
    b.shape = std::move(shape);
    b.childShapes = std::move(children);

    const float mass = std::max(rb.mass, kMinMass);
    if (rb.mass < kMinMass && mass != b.builtMass)
      Debug::Warning(rb.gameObject().Path() + ": Rigidbody mass must be positive; using a tiny mass");
    int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (rb.isKinematic) {
      b.body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      b.body->setMassProps(0.f, btVector3(0, 0, 0));
    } else {
      b.body->setCollisionFlags(flags);
      btVector3 inertia(0, 0, 0);
      if (!rb.freezeRotation && b.shape->getNumChildShapes() > 0) b.shape->calculateLocalInertia(mass, inertia);
      b.body->setMassProps(mass, inertia);
    }
    b.body->setAngularFactor(rb.freezeRotation ? 0.f : 1.f);
    b.body->updateInertiaTensor();
    b.builtMass = mass;
    b.builtKinematic = rb.isKinematic;
    b.builtFrozen = rb.freezeRotation;
    b.dirty = false;

    if (wasIn) dynamics.addRigidBody(b.body.get());
  }

  // ---- the step --------------------------------------------------------------------

  void Step(float dt) {
    for (auto& bp : bodies) {
      BodyState& b = *bp;
      if (!b.inWorld) continue;
      if (NeedsRebuild(b)) Rebuild(b);
      const Pose p = WorldPose(b.rb->transform());
      btRigidBody& body = *b.body;
      if (b.builtKinematic) {
        // Only the target pose: Bullet derives the kinematic velocity from
        // the move, so contacts feel it.
        body.setWorldTransform(btTransform(ToBt(p.rot), ToBt(p.pos)));
        b.written = p;
        continue;
      }
      if (p != b.written) {
        // Game code moved the object: teleport, keep the velocity.
        PlaceFromTransform(b);
      } else if (b.builtFrozen) {
        body.getWorldTransform().setRotation(ToBt(p.rot));
      }
      if (b.force != Vec3(0.f)) body.applyCentralForce(ToBt(b.force));
    }
    RefreshMoved();

    dynamics.stepSimulation(dt, 0, dt);

    for (auto& bp : bodies) {
      BodyState& b = *bp;
      b.force = Vec3(0.f);
      if (!b.inWorld || b.builtKinematic) continue;
      const btTransform& t = b.body->getWorldTransform();
      Transform& tr = b.rb->transform();
      tr.SetPosition(FromBt(t.getOrigin()));
      if (!b.builtFrozen) tr.SetRotation(glm::normalize(FromBt(t.getRotation())));
      b.written = WorldPose(tr);
      for (uint32_t slot : b.colliders) Refresh(slot);
    }

    FindPairs();
    Dispatch();
  }

  void FindPairs() {
    struct Collect : btDbvt::ICollide {
      std::vector<uint32_t>* out;
      void Process(const btDbvtNode* leaf) override {
        out->push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(leaf->data)));
      }
    } collect;
    collect.out = &candidates;
    current.clear();
    for (auto& bp : bodies) {
      for (uint32_t i : bp->colliders) {
        const ColliderSlot& a = slots[i];
        if (!a.active || !a.leaf) continue;
        candidates.clear();
        index.collideTV(index.m_root, a.leaf->volume, collect);
        for (uint32_t j : candidates) {
          const ColliderSlot& b = slots[j];
          if (j == i || !b.active) continue;
          if (!a.key.params.trigger && !b.key.params.trigger) continue;
          if (&a.collider->gameObject() == &b.collider->gameObject()) continue;
          if (!b.body && IsBelow(b.collider->gameObject(), a.collider->gameObject())) continue;  // carried
          if (b.body && (b.body == a.body || j < i)) continue;  // the other body's query finds it
          if (!Overlaps(a.volume, b.volume)) continue;
          const uint32_t lo = std::min(i, j), hi = std::max(i, j);
          current.push_back({lo, hi, slots[lo].epoch, slots[hi].epoch, 0});
        }
      }
    }
    std::sort(current.begin(), current.end());
  }

  enum class TriggerEvent { Enter, Stay, Exit };

  // Tells the trigger handlers on `self`'s object about `other`. Stops as
  // soon as a handler takes either side out (only `self` matters for Exit).
  // False when `self` was not alive to hear it.
  bool Tell(uint32_t self, uint32_t selfEpoch, uint32_t other, uint32_t otherEpoch, TriggerEvent ev) {
    auto stillOn = [&] { return Alive(self, selfEpoch) && (ev == TriggerEvent::Exit || Alive(other, otherEpoch)); };
    if (!stillOn()) return false;
    Collider* otherCollider = slots[other].collider;
    if (!otherCollider) return true;
    GameObject& go = slots[self].collider->gameObject();
    for (size_t k = 0; k < go.components().size(); ++k) {
      Component* c = go.components()[k].get();
      if (!(c->hooks() & Component::kTrigger) || !c->isActiveAndEnabled()) continue;
      if (!stillOn()) break;
      if (ev == TriggerEvent::Enter)
        c->OnTriggerEnter(*otherCollider);
      else if (ev == TriggerEvent::Stay)
        c->OnTriggerStay(*otherCollider);
      else
        c->OnTriggerExit(*otherCollider);
    }
    return true;
  }

  void TellExit(const Pair& p) {
    if (p.told & 1) Tell(p.lo, p.epochLo, p.hi, p.epochHi, TriggerEvent::Exit);
    if (p.told & 2) Tell(p.hi, p.epochHi, p.lo, p.epochLo, TriggerEvent::Exit);
  }

  // Enter or Stay on both sides, lo first; returns who heard it.
  uint8_t TellBoth(const Pair& p, TriggerEvent ev) {
    uint8_t told = 0;
    if (Tell(p.lo, p.epochLo, p.hi, p.epochHi, ev)) told |= 1;
    if (Alive(p.lo, p.epochLo) && Tell(p.hi, p.epochHi, p.lo, p.epochLo, ev)) told |= 2;
    return told;
  }

  void Dispatch() {
    std::vector<Pair> previous;
    previous.swap(pairs);
    // Built in the buffer the step before last left behind, so a ship that
    // stays inside a well does not allocate every step.
    std::vector<Pair> next;
    next.swap(spare);
    next.clear();
    next.reserve(current.size());
    std::vector<Pair> now;
    now.swap(current);
    size_t i = 0, j = 0;
    while (i < previous.size() || j < now.size()) {
      const bool takePrev = j == now.size() || (i < previous.size() && previous[i] < now[j]);
      const bool takeNow = i == previous.size() || (j < now.size() && now[j] < previous[i]);
      if (takePrev) {
        TellExit(previous[i++]);
        continue;
      }
      if (takeNow) {
        Pair p = now[j++];
        if (!Alive(p.lo, p.epochLo) || !Alive(p.hi, p.epochHi)) continue;  // never entered
        p.told = TellBoth(p, TriggerEvent::Enter);
        if (p.told) next.push_back(p);
        continue;
      }
      Pair p = now[j++];
      p.told = previous[i++].told;
      if (!Alive(p.lo, p.epochLo) || !Alive(p.hi, p.epochHi)) {
        TellExit(p);  // taken out earlier in this dispatch
        continue;
      }
      TellBoth(p, TriggerEvent::Stay);
      next.push_back(p);
    }
    pairs.swap(next);
    current.swap(now);  // keeps its capacity for the next step
    spare.swap(previous);
  }

  // ---- rays --------------------------------------------------------------------------

  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t mask) {
    const Vec3 dir = math::SafeNormalize(ray.direction);
    if (dir == Vec3(0.f) || !(maxDistance > 0.f) || !index.m_root) return false;
    RefreshMoved();  // what moved since the last step, and only that
    // Rays may be "endless"; no collider lies beyond the index's bounds.
    const Vec3 lo = FromBt(index.m_root->volume.Mins()), hi = FromBt(index.m_root->volume.Maxs());
    const float reach = glm::length(glm::max(glm::abs(lo - ray.origin), glm::abs(hi - ray.origin))) + 1.f;
    const float limit = std::min(maxDistance, reach);

    struct Nearest : btDbvt::ICollide {
      World* w;
      Vec3 o, d;
      float limit;
      uint32_t mask;
      uint32_t best = kNone;
      float bestT = 0.f;
      Vec3 bestNormal{0.f};
      void Process(const btDbvtNode* leaf) override {
        const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(leaf->data));
        const ColliderSlot& s = w->slots[slot];
        if (!s.active || !s.collider) return;
        const int layer = s.collider->gameObject().layer;
        if (layer < 0 || layer > 31 || !((mask >> layer) & 1u)) return;
        Vec3 n;
        const float t = RayEnter(s.volume, o, d, n);
        if (t < 0.f || t > limit) return;
        if (best == kNone || t < bestT || (t == bestT && slot < best)) {
          best = slot;
          bestT = t;
          bestNormal = n;
        }
      }
    } nearest;
    nearest.w = this;
    nearest.o = ray.origin;
    nearest.d = dir;
    nearest.limit = limit;
    nearest.mask = mask;
    btDbvt::rayTest(index.m_root, ToBt(ray.origin), ToBt(ray.origin + dir * limit), nearest);
    if (nearest.best == kNone) return false;
    hit.collider = slots[nearest.best].collider;
    hit.distance = nearest.bestT;
    hit.point = ray.origin + dir * nearest.bestT;
    hit.normal = nearest.bestNormal;
    return true;
  }
};

void WorldDeleter::operator()(World* w) const { delete w; }

}  // namespace physics_detail

using physics_detail::World;

// ---- Collider --------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const { return GetComponent<Rigidbody>(); }

void Collider::OnEnable() {
  if (kind_ != Kind::None) World::Get().EnableCollider(*this);
}

void Collider::OnDisable() {
  if (World::Current() && slot_ != kNoSlot) World::Current()->DisableCollider(slot_);
}

Collider::~Collider() {
  if (World::Current() && slot_ != kNoSlot) World::Current()->DestroyCollider(slot_);
}

// ---- Rigidbody -------------------------------------------------------------------------

void Rigidbody::Awake() {
  if (velocitySet_) return;
  // A collider listed before the body may have built its state already.
  storedVelocity_ = initialVelocity;
  if (state_) state_->body->setLinearVelocity(physics_detail::ToBt(initialVelocity));
}

void Rigidbody::OnEnable() { World::Get().EnableBody(*this); }

void Rigidbody::OnDisable() {
  if (state_) World::Current()->DisableBody(*state_);
}

Rigidbody::~Rigidbody() {
  if (state_) World::Current()->DestroyBody(state_);
}

Vec3 Rigidbody::velocity() const {
  return state_ ? physics_detail::FromBt(state_->body->getLinearVelocity()) : storedVelocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
  storedVelocity_ = v;
  velocitySet_ = true;
  if (state_) state_->body->setLinearVelocity(physics_detail::ToBt(v));
}

Vec3 Rigidbody::angularVelocity() const {
  return state_ ? physics_detail::FromBt(state_->body->getAngularVelocity()) : storedAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
  storedAngularVelocity_ = w;
  if (state_) state_->body->setAngularVelocity(physics_detail::ToBt(w));
}

void Rigidbody::AddForce(Vec3 force) {
  if (isKinematic) return;
  World::Get().BodyFor(*this)->force += force;
}

// ---- ConstantForce ---------------------------------------------------------------------

void ConstantForce::Awake() { body_ = GetComponent<Rigidbody>(); }

void ConstantForce::FixedUpdate() {
  if (body_) body_->AddForce(force);
}

bool ConstantForce::Validate(std::string& error) {
  if (GetComponent<Rigidbody>()) return true;
  error = "expected a Rigidbody on the same object for ConstantForce to push";
  return false;
}

// ---- Physics ---------------------------------------------------------------------------

bool Physics::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask) {
  return World::Current() && World::Current()->Raycast(ray, maxDistance, hit, layerMask);
}

void Physics::Step(float dt) {
  if (World::Current() && dt > 0.f) World::Current()->Step(dt);
}

void Physics::Reset() { Runtime::current().physics.reset(); }

}  // namespace gf
