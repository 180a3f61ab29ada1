/*
 * Runs coroutines one step at a time for the components that own them. Start moves the frame into
 * a shared RoutineState and takes the first step at once; each co_await then records in that state
 * what the routine waits for. Tick resumes frame and time waits that are due, while a child's end
 * resumes its parent from Resume. Stopping only marks a state; Sweep later destroys the frame and
 * drops the entry, once no Tick is walking the list.
 */
#include "engine/Routine.h"

#include "engine/Runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "engine/Component.h"
#include "engine/Time.h"

namespace gf {

namespace {
Routines::State& R() { return Runtime::current().routines; }
}  // namespace

bool RoutineHandle::done() const { return !state_ || state_->finished || state_->stopped; }

void Routine::promise_type::unhandled_exception() {
  std::fputs("gazeflight: a routine threw; routines must not throw\n", stderr);
  std::terminate();
}

void Routine::promise_type::FrameAwaiter::await_suspend(std::coroutine_handle<>) const noexcept {
  s->wait = RoutineState::Wait::Frame;
  // Tick passes over a state until the frame count exceeds this: a wait begun in frame 10 resumes
  // in frame 11 at the earliest.
  s->yieldFrame = Time::frameCount();
}

void Routine::promise_type::SecondsAwaiter::await_suspend(std::coroutine_handle<>) const noexcept {
  s->wait = RoutineState::Wait::Seconds;
  // Because of this, even a wait of 0 seconds lasts until the next frame.
  s->yieldFrame = Time::frameCount();
  s->wakeTime = Time::timePrecise() + seconds;
}

// An empty handle or a finished child lets the parent go on in the same step, without suspending.
bool Routine::promise_type::ChildAwaiter::await_ready() const noexcept { return !child || child->finished; }

void Routine::promise_type::ChildAwaiter::await_suspend(std::coroutine_handle<>) const noexcept {
  s->wait = RoutineState::Wait::Child;
  s->yieldFrame = Time::frameCount();
  // The link is weak, so a child does not keep a discarded parent's state alive.
  child->waiter = s->weak_from_this();  // the child resumes us when it ends
}

Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
  // The child's first step runs here, before the parent suspends; if it ends there, await_ready
  // lets the parent carry straight on.
  RoutineHandle h = Routines::Start(state->owner, std::move(child));
  return {state, h.state()};
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = {};
  }
  return *this;
}

Routine::~Routine() {
  // Destroys only a frame that was never handed over, since release() leaves h_ empty.
  if (h_) h_.destroy();
}

RoutineHandle Routines::Start(Component* owner, Routine r) {
  if (!r.valid()) return {};
  auto s = std::make_shared<RoutineState>();
  s->handle = r.release();
  // Must be set before the first resume, because the awaiters take their state from the promise.
  s->handle.promise().state = s.get();
  s->owner = owner;
  if (owner == nullptr || !owner->isActiveAndEnabled()) {
    // Like a routine started on a switched-off object: it never runs.
    s->stopped = true;
    // This state never enters the list, so Sweep would not free its frame.
    s->handle.destroy();
    s->handle = {};
    return RoutineHandle(s);
  }
  owner->routineCount_++;
  // Listed before its first step, so that a StopAll made inside that step finds it.
  R().all.push_back(s);
  Resume(s.get());
  return RoutineHandle(s);
}

void Routines::Resume(RoutineState* s) {
  // The running check keeps a routine from being resumed again while its own step is still on the
  // stack.
  if (s->stopped || s->finished || s->running) return;
  s->wait = RoutineState::Wait::None;
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->handle.done()) {
    s->finished = true;
    if (auto w = s->waiter.lock(); w && !w->stopped && !w->finished && w->wait == RoutineState::Wait::Child) {
      Resume(w.get());
    }
  }
}

void Routines::StopAll(Component* owner) {
  if (owner == nullptr || owner->routineCount_ == 0) return;
  for (auto& s : R().all) {
    // Only marked here, as the caller may be inside one of these very routines.
    if (s->owner == owner) s->stopped = true;
  }
  owner->routineCount_ = 0;
  // Erasing during a Tick would shift entries under its index; Tick sweeps when it is done.
  if (R().tickDepth == 0) Sweep();
}

void Routines::Tick() {
  const int64_t frame = Time::frameCount();
  const double now = Time::timePrecise();
  ++R().tickDepth;
  // Routines started during this pass took their first step already; the
  // ones appended now are left for the next frame.
  const size_t n = R().all.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState* s = R().all[i].get();
    if (s->stopped || s->finished || s->running || s->yieldFrame >= frame) continue;
    switch (s->wait) {
      case RoutineState::Wait::Frame: Resume(s); break;
      case RoutineState::Wait::Seconds:
        if (now >= s->wakeTime) Resume(s);
        break;
      // A child wait is not polled; Resume ends it when the child finishes.
      default: break;
    }
  }
  --R().tickDepth;
  Sweep();
}

void Routines::Sweep() {
  // A frame whose step is still on the stack must not be destroyed, so it waits for a later sweep.
  auto dead = [](const std::shared_ptr<RoutineState>& s) { return (s->stopped || s->finished) && !s->running; };
  for (auto& s : R().all) {
    if (dead(s)) {
      if (s->finished && s->owner && s->owner->routineCount_ > 0) s->owner->routineCount_--;
      if (s->handle) s->handle.destroy();
      s->handle = {};
    }
  }
  R().all.erase(std::remove_if(R().all.begin(), R().all.end(), dead), R().all.end());
}

void Routines::Clear() {
  // Every state is marked before any frame is destroyed, since destroying a frame runs the
  // destructors of its locals.
  for (auto& s : R().all) {
    s->stopped = true;
    if (s->owner) s->owner->routineCount_ = 0;
  }
  // Frames are destroyed outside any step: Clear runs between frames.
  for (auto& s : R().all) {
    if (s->handle && !s->running) s->handle.destroy();
    s->handle = {};
  }
  R().all.clear();
}

size_t Routines::Count() { return R().all.size(); }

bool Routines::HasRunning(const Component* owner) {
  for (auto& s : R().all)
    if (s->owner == owner && !s->stopped && !s->finished) return true;
  return false;
}

}  // namespace gf
