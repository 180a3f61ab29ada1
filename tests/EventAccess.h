// Tests stand in for an event's owner: a handler is driven without the
// whole of what would raise it in the game (a bar filled by hand, a press
// that never went through the headset).
#pragma once

#include <utility>
#include <vector>

#include "engine/Event.h"

namespace gf {

struct EventTestAccess {
  template <class E, class... A>
  static void Raise(const E& event, A&&... args) {
    event.Raise(std::forward<A>(args)...);
  }
};

namespace test {

// Holds a test's connection until the test ends (tests/TestMain.cpp).
void Keep(Connection connection);
void DropKept();

template <class E, class... A>
void Raise(const E& event, A&&... args) {
  EventTestAccess::Raise(event, std::forward<A>(args)...);
}
}  // namespace test

}  // namespace gf
