// Transform: an object's pose (local position, rotation and scale under its
// parent), and TransformStore, where a scene keeps every pose it has.
//
// Owned by the scene: each GameObject's Transform is a handle to one row of
// its scene's store. Rows sit side by side in creation order (parents before
// children), so a system that touches thousands of poses a frame (the spins,
// the physics) walks memory in order instead of chasing objects.
//
// Poses change only through the setters, so that a change can be seen where
// it happens: a watcher (the physics world) asks to hear about the rows it
// cares about, and a row that changes tells it at once, together with every
// watched row below it. Nothing that stays still costs anything per frame.
//
// World matrices are kept too: localToWorldMatrix() (and so position() and
// TransformPoint()) composes a chain once and then answers from the store
// until a pose at or above the row changes. rotation() and lossyScale()
// compose their chains on each call.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace gf {

class GameObject;
class TransformStore;

// A pose under the parent: a row of the store.
struct LocalPose {
  Vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  Vec3 scale{1.f};
};

class Transform {
 public:
  Vec3 localPosition() const;
  void SetLocalPosition(Vec3 p);
  Quat localRotation() const;
  void SetLocalRotation(Quat q);
  Vec3 localScale() const;
  void SetLocalScale(Vec3 s);
  void SetLocalPose(const LocalPose& pose);  // all three at once

  Vec3 position() const;
  void SetPosition(Vec3 world);
  Quat rotation() const;
  void SetRotation(Quat world);
  Vec3 eulerAngles() const { return math::EulerAngles(rotation()); }
  void SetEulerAngles(Vec3 deg) { SetRotation(math::Euler(deg)); }
  Vec3 localEulerAngles() const { return math::EulerAngles(localRotation()); }

  Vec3 forward() const { return rotation() * math::Forward(); }
  Vec3 up() const { return rotation() * math::Up(); }
  Vec3 right() const { return rotation() * math::Right(); }

  // Rotates about the object's own axes: local = local * Euler(deg).
  void Rotate(Vec3 eulerDegrees) { SetLocalRotation(localRotation() * math::Euler(eulerDegrees)); }

  Mat4 localToWorldMatrix() const;
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 lossyScale() const;

  Transform* parent() const { return parent_; }
  GameObject& gameObject() const { return *owner_; }
  TransformStore& store() const { return *store_; }
  uint32_t index() const { return index_; }  // the row in the store

 private:
  friend class GameObject;
  friend class TransformStore;
  GameObject* owner_ = nullptr;
  Transform* parent_ = nullptr;  // the parent object's, as GameObject::SetParent keeps it
  TransformStore* store_ = nullptr;
  const LocalPose* pose_ = nullptr;  // its row, kept current by the store as it grows
  uint32_t index_ = 0;
};

// Told when a watched row changes. `cookie` is what the watcher gave Watch.
class TransformWatcher {
 public:
  virtual void TransformChanged(uint32_t cookie) = 0;
  // The store is going away: forget every row of it.
  virtual void StoreGone(TransformStore& store) = 0;

 protected:
  ~TransformWatcher() = default;
};

class TransformStore {
 public:
  using Local = LocalPose;
  // What changed; also what a watched row asks to hear about.
  enum Change : uint8_t {
    kTurn = 1,  // its own rotation
    kMove = 2,  // its own position or scale
  };

  TransformStore() = default;
  ~TransformStore();
  TransformStore(const TransformStore&) = delete;
  TransformStore& operator=(const TransformStore&) = delete;

  uint32_t Add(GameObject& owner);
  uint32_t size() const { return static_cast<uint32_t>(local_.size()); }
  const Local& local(uint32_t i) const { return local_[i]; }

  // The one way a pose changes: every watched row at or below `i` hears of it.
  void Set(uint32_t i, const Local& pose, uint8_t change) {
    local_[i] = pose;
    Changed(i, change);
  }
  void SetRotation(uint32_t i, Quat q) {
    local_[i].rotation = q;
    Changed(i, kTurn);
  }
  void Changed(uint32_t i, uint8_t change) {
    const uint8_t f = flags_[i];
    flags_[i] = f & ~kWorldKnown;
    if (f & change) watcher_->TransformChanged(cookie_[i]);
    if (f & kHasChildren) ChangedBelow(i);
  }
  // The row moved as a whole (a new parent, or none): as any change above it.
  void Reparented(uint32_t i, const Transform* parent);

  // The row's local-to-world matrix, composed down its chain of parents
  // once and kept until something at or above it changes.
  const Mat4& World(uint32_t i) {
    if (!(flags_[i] & kWorldKnown)) ComposeWorld(i);
    return world_[i];
  }

  // Rows a watcher hears about. One watcher per store; `changes` is a mask of
  // Change. A row that is watched already keeps its cookie and gains the
  // changes asked for.
  void Watch(uint32_t i, TransformWatcher& watcher, uint32_t cookie, uint8_t changes);
  bool watched(uint32_t i) const { return (flags_[i] & (kTurn | kMove)) != 0; }
  uint32_t cookie(uint32_t i) const { return cookie_[i]; }
  // The watcher drops every row (it is going away).
  void Unwatch(TransformWatcher& watcher);

 private:
  static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
  static constexpr uint8_t kHasChildren = 4;
  // world_[i] holds the row's matrix. Known only while its parent's is, so
  // forgetting a row forgets everything below it.
  static constexpr uint8_t kWorldKnown = 8;
  void ChangedBelow(uint32_t i);
  void ComposeWorld(uint32_t i);

  std::vector<Local> local_;
  std::vector<Mat4> world_;
  std::vector<uint32_t> parent_;
  std::vector<uint8_t> flags_;
  std::vector<uint32_t> cookie_;
  std::vector<GameObject*> owner_;
  TransformWatcher* watcher_ = nullptr;
};

inline Vec3 Transform::localPosition() const { return pose_->position; }
inline Quat Transform::localRotation() const { return pose_->rotation; }
inline Vec3 Transform::localScale() const { return pose_->scale; }
inline void Transform::SetLocalRotation(Quat q) { store_->SetRotation(index_, q); }
inline void Transform::SetLocalPose(const LocalPose& pose) {
  store_->Set(index_, pose, TransformStore::kTurn | TransformStore::kMove);
}
inline Mat4 Transform::localToWorldMatrix() const { return store_->World(index_); }
inline Vec3 Transform::TransformPoint(Vec3 local) const { return Vec3(store_->World(index_) * Vec4(local, 1.f)); }
inline Vec3 Transform::position() const { return parent_ ? parent_->TransformPoint(pose_->position) : pose_->position; }

}  // namespace gf
