// Event<Args...>: a list of handlers bound to an owner object.
//
//   bar.BarFilled.Subscribe(this, &GameMenuManager::HandleReplayBarFilled);
//   bar.BarFilled.Unsubscribe(this, &GameMenuManager::HandleReplayBarFilled);
//   BarFilled.Raise();
//
// Raising with no handler does nothing. A raise walks the handler list as it
// was when the raise began: a handler that subscribes or unsubscribes during
// a raise changes the list from the next raise on (copy on write), so a raise
// never skips or repeats a handler because of it. Subscribing the same owner
// and method twice adds it twice, as with any multicast delegate; components
// pair Subscribe in OnEnable with Unsubscribe in OnDisable.
//
// Not thread-safe: events are raised on the main thread only.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace gf {

template <class... Args>
class Event {
 public:
  template <class T>
  void Subscribe(T* owner, void (T::*method)(Args...)) {
    Handler h;
    h.owner = owner;
    static_assert(sizeof(method) <= sizeof(h.key), "member pointer too large");
    std::memcpy(h.key, &method, sizeof(method));
    h.call = [owner, method](Args... a) { (owner->*method)(a...); };
    auto next = std::make_shared<List>(handlers_ ? *handlers_ : List{});
    next->push_back(std::move(h));
    handlers_ = std::move(next);
  }

  // A plain callback, for tools and tests; removed with Unsubscribe(owner).
  void Subscribe(const void* owner, std::function<void(Args...)> fn) {
    Handler h;
    h.owner = owner;
    h.call = std::move(fn);
    auto next = std::make_shared<List>(handlers_ ? *handlers_ : List{});
    next->push_back(std::move(h));
    handlers_ = std::move(next);
  }

  template <class T>
  void Unsubscribe(T* owner, void (T::*method)(Args...)) {
    unsigned char key[sizeof(Handler::key)] = {};
    std::memcpy(key, &method, sizeof(method));
    RemoveFirst([&](const Handler& h) {
      return h.owner == owner && std::memcmp(h.key, key, sizeof(key)) == 0;
    });
  }

  void Unsubscribe(const void* owner) {
    RemoveFirst([&](const Handler& h) { return h.owner == owner; });
  }

  void Raise(Args... args) const {
    if (!handlers_) return;
    std::shared_ptr<const List> snapshot = handlers_;  // keeps the list alive
    for (const Handler& h : *snapshot) h.call(args...);
  }

  size_t HandlerCount() const { return handlers_ ? handlers_->size() : 0; }

 private:
  struct Handler {
    const void* owner = nullptr;
    unsigned char key[2 * sizeof(void*)] = {};
    std::function<void(Args...)> call;
  };
  using List = std::vector<Handler>;

  template <class Pred>
  void RemoveFirst(Pred pred) {
    if (!handlers_) return;
    for (size_t i = 0; i < handlers_->size(); ++i) {
      if (pred((*handlers_)[i])) {
        auto next = std::make_shared<List>(*handlers_);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        handlers_ = next->empty() ? nullptr : std::move(next);
        return;
      }
    }
  }

  std::shared_ptr<const List> handlers_;
};

}  // namespace gf
