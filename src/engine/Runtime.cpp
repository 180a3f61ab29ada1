#include "engine/Runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/Engine.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"

namespace gf {

namespace {
// The runtimes alive on this thread, newest first, linked through the
// runtimes themselves: nothing to allocate, nothing to destroy at thread exit.
thread_local Runtime* t_newest = nullptr;

#ifdef NDEBUG
std::atomic<bool> g_strict{false};
#else
std::atomic<bool> g_strict{true};
#endif
}  // namespace

Runtime::Runtime(uint64_t seed) : previous_(s_current), older_(t_newest) {
  random.Seed(seed);
  if (older_) older_->newer_ = this;
  t_newest = this;
  SetCurrent(this);
}

Runtime::~Runtime() {
  Runtime* const outer = s_current;
  SetCurrent(this);  // the teardown below reads this runtime's members
  SceneManager::Unload();
  Prefs::Close();
  systems_.clear();
  order_.clear();
  routines = {};
  audio.backend.reset();
  physics.reset();
  prefs.reset();
  settings.reset();

  if (newer_) newer_->older_ = older_;
  if (older_) older_->newer_ = newer_;
  if (t_newest == this) t_newest = older_;
  for (Runtime* r = t_newest; r; r = r->older_)
    if (r->previous_ == this) r->previous_ = previous_;
  SetCurrent(outer == this ? previous_ : outer);
}

void Runtime::RequireCurrent(bool strict) { g_strict.store(strict, std::memory_order_relaxed); }

Runtime& Runtime::NoneCurrent() {
  // Every run, test and command makes its own runtime: reaching here is a
  // call from outside any of them, which would read or change state that
  // belongs to no run.
  if (g_strict.load(std::memory_order_relaxed)) {
    std::fputs("gazeflight: internal error: the engine was used with no runtime current on this thread\n", stderr);
    std::abort();
  }
  // A player's build goes on, saying so once per thread, on a stand-in of
  // this thread's own that lives until the process ends.
  thread_local Runtime* standIn = nullptr;
  if (!standIn) {
    std::fputs("gazeflight: warning: the engine was used with no runtime current; using a stand-in\n", stderr);
    standIn = new Runtime();
  }
  return *standIn;
}

size_t Runtime::NextSlot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void Runtime::Frame(double realDelta) {
  SetCurrent(this);
  Time::BeginFrame(realDelta);
  Input::BeginFrame();
  for (System* system : order_) system->Poll();
  Time::AdvanceScaled();

  Scene* scene = scenes.running;
  fixedSteps_ = 0;
  if (scene) {
    scene->RunPendingStarts();
    const double fixed = Time::fixedDeltaTime();
    // The small slack keeps 0.02 s steps from being lost to rounding of the
    // accumulated frame times.
    while (Time::FixedAccumulator() >= fixed - 1e-9) {
      Time::BeginFixedStep();
      scene->RunFixedUpdate();
      Physics::Step(static_cast<float>(fixed));
      Time::EndFixedStep();
      ++fixedSteps_;
    }
    scene->RunUpdate();
    Routines::Tick();
  }
  SceneManager::ProcessPendingLoad();
  Audio::Update(Time::unscaledDeltaTime());
  Prefs::EndFrame();
}

}  // namespace gf
