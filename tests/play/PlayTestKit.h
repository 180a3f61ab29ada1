// Helpers for tests of the game's components: scenes built in code and run
// through the real frame loop, and scene-style field assignment (the way the
// loader sets private references) through a component's Fields.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace gf::testkit {

// Sets the field called `name` as a scene file would; false when the
// component has no field of that name and type.
template <class C, class T>
bool SetField(C& component, std::string_view name, T value) {
  bool found = false;
  auto visit = [&](const char* n, auto& field, auto...) {  // kRequired or not
    if constexpr (std::is_assignable_v<decltype(field)&, T>) {
      if (name == n) {
        field = value;
        found = true;
      }
    }
  };
  component.Fields(visit);
  return found;
}

// Makes `scene` the running scene (activating it) so Engine::Frame drives it.
inline void Run(std::unique_ptr<Scene> scene) {
  Time::Reset();
  SceneManager::Adopt(std::move(scene));
}

// Runs frames of `dt` real seconds until `seconds` have passed.
inline void Advance(double seconds, double dt = 1.0 / 90.0) {
  for (double t = 0; t < seconds - 1e-9; t += dt) Engine::Frame(dt);
}

inline void Stop() {
  SceneManager::Unload();
  Time::Reset();
}

}  // namespace gf::testkit
