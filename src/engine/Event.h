// Event<Owner, Args...>: a list of handlers that only its owner raises.
//
//   class SelectionBar : public Component {
//    public:
//     Event<SelectionBar> BarFilled;   // SelectionBar alone may Raise it
//   };
//   // in a listening component's OnEnable:
//   Connect(bar->BarFilled, &GameMenuManager::HandleReplayBarFilled);
//
// Subscribe hands back a Connection; the handler stays on the list as long
// as the Connection lives (or until Disconnect). Components do not keep
// their own: Component::Connect holds it, and the engine drops every one a
// component holds right after its OnDisable, so no handler outlives the
// enabled life of its component and nothing is unsubscribed by hand. An
// event that goes first leaves its connections harmlessly dead.
//
// Raising with no handler does nothing. A raise walks the handler list as it
// was when the raise began: a handler that subscribes or disconnects during
// a raise changes the list from the next raise on (copy on write), so a raise
// never skips or repeats a handler because of it. Subscribing the same
// handler twice adds it twice, as with any multicast delegate.
//
// Not thread-safe: events are raised on the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace gf {

namespace event_detail {
struct Core {
  virtual ~Core() = default;
  virtual void Remove(uint64_t id) = 0;
};
}  // namespace event_detail

// A handler's place on an event's list; move-only, disconnects when dropped.
class [[nodiscard]] Connection {
 public:
  Connection() = default;
  Connection(Connection&& o) noexcept : core_(std::move(o.core_)), id_(std::exchange(o.id_, 0)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      Disconnect();
      core_ = std::move(o.core_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Disconnect(); }

  void Disconnect() {
    if (auto core = core_.lock()) core->Remove(id_);
    core_.reset();
    id_ = 0;
  }
  bool connected() const { return !core_.expired(); }

 private:
  template <class, class...>
  friend class Event;
  Connection(std::weak_ptr<event_detail::Core> core, uint64_t id) : core_(std::move(core)), id_(id) {}

  std::weak_ptr<event_detail::Core> core_;
  uint64_t id_ = 0;
};

// Tests reach an event's Raise through this, as if they were its owner.
struct EventTestAccess;

template <class Owner, class... Args>
class Event {
 public:
  template <class T>
  Connection Subscribe(T* listener, void (T::*method)(Args...)) {
    return Add([listener, method](Args... a) { (listener->*method)(a...); });
  }
  // A plain callback, for tools and tests.
  Connection Subscribe(std::function<void(Args...)> fn) { return Add(std::move(fn)); }

  size_t HandlerCount() const { return core_ && core_->handlers ? core_->handlers->size() : 0; }

 private:
  friend Owner;
  friend struct EventTestAccess;

  void Raise(Args... args) const {
    if (!core_ || !core_->handlers) return;
    std::shared_ptr<const List> snapshot = core_->handlers;  // keeps the list alive
    for (const Handler& h : *snapshot) h.call(args...);
  }

  struct Handler {
    uint64_t id = 0;
    std::function<void(Args...)> call;
  };
  using List = std::vector<Handler>;

  struct Core final : event_detail::Core {
    std::shared_ptr<const List> handlers;
    uint64_t nextId = 1;
    void Remove(uint64_t id) override {
      if (!handlers) return;
      for (size_t i = 0; i < handlers->size(); ++i) {
        if ((*handlers)[i].id != id) continue;
        auto next = std::make_shared<List>(*handlers);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        handlers = next->empty() ? nullptr : std::move(next);
        return;
      }
    }
  };

  Connection Add(std::function<void(Args...)> fn) {
    if (!core_) core_ = std::make_shared<Core>();
    const uint64_t id = core_->nextId++;
    auto next = std::make_shared<List>(core_->handlers ? *core_->handlers : List{});
    next->push_back(Handler{id, std::move(fn)});
    core_->handlers = std::move(next);
    return Connection(core_, id);
  }

  std::shared_ptr<Core> core_;
};

}  // namespace gf
