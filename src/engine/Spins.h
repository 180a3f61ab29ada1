// Spins: transforms that turn at a constant rate about their own axes, all
// turned in one pass a frame.
//
// Owned by the scene (Scene::spins()). A spinning scenery object needs
// nothing but this each frame, so instead of a call into every spinner the
// scene keeps their state side by side and walks it in order, writing the
// rotations straight into its TransformStore (which tells the physics, as
// any change does). The spinner components (the game's rotators) keep their
// own fields and lifecycle; they only hand this their row and rate.
//
// One turn: local rotation = local rotation * Euler(rate * dt), dt the scaled
// frame time, exactly what Transform::Rotate does, for every spin that is on,
// in the order the spins were added (the order their components woke). The
// pass runs at the start of the frame's Update walk, before any component's
// Update.
//
// Not here: spins about world axes, or rates that change by themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace gf {

class Component;
class TransformStore;

class Spins {
 public:
  using Handle = uint32_t;
  static constexpr Handle kNone = 0xFFFFFFFFu;

  // A spin of `row`, off until SetOn. It lasts as long as the table (the
  // scene), as its component does.
  Handle Add(uint32_t row);
  void SetRate(Handle h, Vec3 degreesPerSecond) { spins_[h].rate = degreesPerSecond; }
  void SetOn(Handle h, bool on) { spins_[h].on = on; }

  // One frame of turning, `dt` seconds of scaled time.
  void Turn(TransformStore& store, float dt);

  size_t size() const { return spins_.size(); }

 private:
  struct Spin {
    uint32_t row = 0;
    bool on = false;
    Vec3 rate{0.f};
    // The last frame's step and its rotation: most frames are the same
    // length, so the turn is built once, not once per spin per frame.
    Vec3 lastStep{0.f};
    Quat lastTurn{1.f, 0.f, 0.f, 0.f};
  };
  std::vector<Spin> spins_;
};

// A component's spin, as a spinner component holds it: joined when the
// component wakes, run at the component's rate while it is enabled, halted
// when it is disabled.
class Spinner {
 public:
  void Join(Component& owner);  // a spin of the owner's object, off
  void Run(Vec3 degreesPerSecond);
  void Halt();

 private:
  Spins* spins_ = nullptr;
  Spins::Handle handle_ = Spins::kNone;
};

}  // namespace gf
