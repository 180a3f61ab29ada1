// Runtime: the running program as one object. It owns the clocks, the keys,
// the running scene and a pending load, the routines, the physics world, the
// audio backend, the records store, the trace sink, the random source, the
// quit request and the systems the layers above attach (the gaze kit's
// lists and the headset, the game's phase). Frame() is the frame order,
// member by member (engine/Engine.h describes it).
//
// The game reads it through the façades it always had (Time::deltaTime(),
// Prefs::GetInt, Physics::Raycast, ...), which forward to the current
// runtime of the calling thread. A runtime is current on the thread that
// made it from its construction until it is dropped (or another is made
// current there). There is no default one: every run, test and command
// makes its own, and a façade reached with none current is a mistake that
// aborts in debug builds and tests (a player's build warns once and goes on
// on a stand-in). Dropping a runtime unloads its scene first (the
// components' OnDisable and OnDestroy still see every member), then
// everything else; no reset list is needed between runs.
//
// Each thread has its own current runtime, so several runs can go on at once
// on several threads (a runtime is used by one thread at a time: the one it
// is current on). Within a thread several may exist; only the current one is
// read by the façades.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Time.h"

namespace gf {

class Runtime;

// State a layer above the engine keeps per runtime. Poll runs in step 1 of
// every frame, in the order the systems were attached.
class System {
 public:
  virtual ~System() = default;
  virtual void Poll() {}
};

namespace physics_detail {
struct World;
struct WorldDeleter {
  void operator()(World* w) const;  // Physics.cpp
};
}  // namespace physics_detail
namespace audio {
class Backend;
struct BackendDeleter {
  void operator()(Backend* b) const;  // Audio.cpp
};
}  // namespace audio
namespace settings_detail {
struct State;
struct StateDeleter {
  void operator()(State* s) const;  // Settings.cpp
};
}  // namespace settings_detail
namespace prefs_detail {
struct Store;
struct StoreDeleter {
  void operator()(Store* s) const;  // Prefs.cpp
};
}  // namespace prefs_detail

class PlayerSettings;
struct SettingsDeleter {
  void operator()(PlayerSettings* s) const;  // Settings.cpp
};

struct AudioState {
  std::unique_ptr<audio::Backend, audio::BackendDeleter> backend;  // silent until a device is opened
  bool device = false;
  bool warnedNoDevice = false;
  float master = 1.f;
  float player = 1.f;   // the player's master volume, under the fade
  float effects = 1.f;  // the player's effects volume, which a device multiplies into every voice but music
};

class Runtime {
 public:
  explicit Runtime(uint64_t seed = 12345);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // This thread's current runtime.
  static Runtime& current() {
    if (s_current) [[likely]]
      return *s_current;
    return NoneCurrent();
  }
  // Null when none is current on this thread (what must never fail, such as
  // a device closed at exit).
  static Runtime* currentOrNull() { return s_current; }
  // Whether a façade reached with no runtime current aborts (debug builds
  // and tests) or warns and goes on (a player's build).
  static void RequireCurrent(bool strict);
  void MakeCurrent() { SetCurrent(this); }
  bool isCurrent() const { return s_current == this; }

  // One frame: the order is in engine/Engine.h. Makes this runtime current.
  void Frame(double realDelta);
  int64_t fixedStepsThisFrame() const { return fixedSteps_; }

  // Systems: one of each type. Attach makes `S` part of this runtime (its
  // Poll joins the frame); Find gives it back, or null; Get attaches a
  // default-built one the first time it is asked for.
  template <class S>
  S& Attach(std::unique_ptr<S> system) {
    const size_t i = SlotOf<S>();
    if (systems_.size() <= i) systems_.resize(i + 1);
    S& s = *system;
    systems_[i] = std::move(system);
    order_.push_back(&s);
    return s;
  }
  template <class S>
  S* Find() const {
    const size_t i = SlotOf<S>();
    return i < systems_.size() ? static_cast<S*>(systems_[i].get()) : nullptr;
  }
  template <class S>
  S& Get() {
    if (S* s = Find<S>()) return *s;
    return Attach(std::make_unique<S>());
  }

  // Members, for the façades of each module (and tests that compare two
  // runtimes). Declared in the order they are built; the scene goes first
  // when the runtime is dropped.
  Time::State time;
  Input::State input;
  RandomState random;
  Routines::State routines;
  std::unique_ptr<physics_detail::World, physics_detail::WorldDeleter> physics;  // made on first use
  AudioState audio;
  std::unique_ptr<prefs_detail::Store, prefs_detail::StoreDeleter> prefs;           // in memory until opened
  std::unique_ptr<settings_detail::State, settings_detail::StateDeleter> settings;  // the defaults until opened
  std::ostream* traceSink = nullptr;
  // Settings of this runtime alone, in place of the player's (a replay flies
  // with the settings it was recorded with); a change from the settings
  // panel changes these and saves nothing.
  std::unique_ptr<PlayerSettings, SettingsDeleter> ownSettings;
  bool quitRequested = false;
  SceneManager::State scenes;

 private:
  static Runtime& NoneCurrent();
  static size_t NextSlot();
  template <class S>
  static size_t SlotOf() {
    static const size_t slot = NextSlot();
    return slot;
  }

  static void SetCurrent(Runtime* r) {
    s_current = r;
    Time::s_state = r ? &r->time : nullptr;
  }
  static inline thread_local Runtime* s_current = nullptr;
  Runtime* previous_ = nullptr;  // current before this one was made, on this thread
  Runtime* older_ = nullptr;     // the runtimes alive on this thread, linked
  Runtime* newer_ = nullptr;
  std::vector<std::unique_ptr<System>> systems_;  // by slot
  std::vector<System*> order_;                    // by attachment
  int64_t fixedSteps_ = 0;
};

}  // namespace gf
