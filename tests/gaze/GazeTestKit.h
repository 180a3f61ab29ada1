// Helpers for the gaze kit's tests: a scene built in code run through the
// real frame loop of the test's own runtime (tests/TestMain.cpp), whose gaze
// kit and simulated headset start fresh, and a trace captured in memory.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/audio/Audio.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"

namespace gf::gazetest {

// A component with no behaviour, to own routines started by a test.
class Owner : public Component {};

inline void Run(std::unique_ptr<Scene> scene) { SceneManager::Adopt(std::move(scene)); }

inline void Frames(int n, double dt = 1.0 / 90.0) {
  for (int i = 0; i < n; ++i) Engine::Frame(dt);
}

// Frames of `dt` real seconds until `seconds` have passed.
inline void Advance(double seconds, double dt = 1.0 / 90.0) {
  const int n = static_cast<int>(seconds / dt + 0.5);
  Frames(n, dt);
}

// Before a trace captured in the test's own stream goes out of scope.
inline void Stop() {
  Trace::SetSink(nullptr);
  SceneManager::Unload();
}

// Counts the trace lines of one event kind, e.g. Count(out, "barFilled").
inline int Count(const std::ostringstream& out, const std::string& ev) {
  const std::string key = "\"ev\":\"" + ev + "\"";
  int n = 0;
  for (size_t at = out.str().find(key); at != std::string::npos; at = out.str().find(key, at + 1)) ++n;
  return n;
}

}  // namespace gf::gazetest
