// InProcessGame: the game started inside the test process the way the
// headless runner starts it, for tests that drive Engine::Frame themselves
// (with the autopilot, or with input of their own through HeadsetDevice).
//
// Owned by the tests. Records are kept in memory only (a fresh runtime's
// store is never opened on a file); the scene is the prepared one unless
// another is named.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/Autopilot.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"

namespace gf::reliability {

inline constexpr double kFrame = 1.0 / 90.0;  // the headless runner's default rate

// The game's runtime while one is started here; dropped by the next start
// or by StopGame.
inline std::unique_ptr<Runtime>& GameRuntime() {
  static std::unique_ptr<Runtime> runtime;
  return runtime;
}

// A fresh runtime, as in a new process, then the scene.
inline void StartGame(uint64_t seed, const std::string& scene = "main") {
  GameRuntime().reset();
  GameRuntime() = MakeGameRuntime(seed);
  std::string error;
  ASSERT_TRUE(SceneManager::LoadNow(scene, error)) << error;
}

// One frame, with the autopilot's step first when `autopilot` is set.
inline void Frame(bool autopilot) {
  if (autopilot) Autopilot::instance().Step(Time::NextFrameTime(kFrame));
  Engine::Frame(kFrame);
}

inline void StopGame() { GameRuntime().reset(); }

}  // namespace gf::reliability
