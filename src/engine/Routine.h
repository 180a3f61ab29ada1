// Routine: a resumable procedure owned by a component, on C++20 coroutines.
//
// Use:
//   Routine RoundStarting() {
//     ...                                   // first step: runs inside StartRoutine
//     co_await WaitForSeconds{2.f};         // scaled seconds, held at time scale 0
//     co_await NextFrame{};                 // resume in the next frame
//     co_await StartRoutine(bar->WaitUntilFilled());  // wait for a child to end
//     co_await OtherRoutine();              // same: start on this owner, wait
//   }
//   StartRoutine(RoundStarting());
//
// One tick: after every component's Update, each routine whose wait is over
// takes one step (up to its next co_await or its end), in the order the
// routines were started. A routine never takes two steps in one frame, except
// that a parent waiting on a child resumes in the very step in which that
// child ends. A routine created by one component and started on another
// belongs to the one that started it.
//
// End states: finished (ran to its end) or stopped (StopAllRoutines on its
// owner, or the owner left the active hierarchy). A stopped routine takes no
// further step; stopping from inside a step is safe: that step runs to its
// next co_await, then the routine is discarded. A parent waiting on a child
// that was stopped waits for ever (until it is stopped itself).
//
// Not here: threads, exceptions (a throwing routine terminates the program:
// game code throws nothing), values returned from routines.
#pragma once

#include <coroutine>
#include <cstdint>
#include <memory>
#include <vector>

namespace gf {

class Component;
struct RoutineState;

struct NextFrame {};
struct WaitForSeconds {
  float seconds;
};

// A routine started on a component; awaitable by another routine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool done() const;  // finished or stopped
  bool running() const { return !done(); }
  std::shared_ptr<RoutineState> state() const { return state_; }

 private:
  std::shared_ptr<RoutineState> state_;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    RoutineState* state = nullptr;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    struct FrameAwaiter {
      RoutineState* s;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept;
      void await_resume() const noexcept {}
    };
    struct SecondsAwaiter {
      RoutineState* s;
      double seconds;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept;
      void await_resume() const noexcept {}
    };
    struct ChildAwaiter {
      RoutineState* s;
      std::shared_ptr<RoutineState> child;
      bool await_ready() const noexcept;
      void await_suspend(std::coroutine_handle<>) const noexcept;
      void await_resume() const noexcept {}
    };

    FrameAwaiter await_transform(NextFrame) { return {state}; }
    SecondsAwaiter await_transform(WaitForSeconds w) { return {state, w.seconds}; }
    ChildAwaiter await_transform(RoutineHandle h) { return {state, h.state()}; }
    ChildAwaiter await_transform(Routine child);  // starts it on this owner
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return static_cast<bool>(h_); }
  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

struct RoutineState : std::enable_shared_from_this<RoutineState> {
  enum class Wait { None, Frame, Seconds, Child };
  Routine::Handle handle;
  Component* owner = nullptr;
  Wait wait = Wait::None;
  int64_t yieldFrame = 0;
  double wakeTime = 0;
  std::weak_ptr<RoutineState> waiter;  // parent waiting for this one to end
  bool stopped = false;
  bool finished = false;
  bool running = false;
};

// The scheduler of all routines of the runtime's scene. Engine only.
class Routines {
 public:
  static RoutineHandle Start(Component* owner, Routine r);
  static void StopAll(Component* owner);
  static void Tick();   // one step for each routine whose wait is over
  static void Clear();  // scene unload: every routine is discarded
  static size_t Count();
  // True while `owner` has a routine that is neither finished nor stopped.
  static bool HasRunning(const Component* owner);

  struct State {
    std::vector<std::shared_ptr<RoutineState>> all;
    int tickDepth = 0;
  };

 private:
  static void Resume(RoutineState* s);
  static void Sweep();
};

}  // namespace gf
