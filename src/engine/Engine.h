// Engine: the frame loop, shared by the desktop, headless and browser runners.
//
// Engine::Frame(realDelta) runs one frame of the game, in this order:
//   1. the frame begins: its number and the real clocks advance (Time), the
//      keyboard keys latch, and the input pollers run (the gaze kit's headset
//      input and gaze ray), so what input raises is stamped with this frame;
//   2. the scaled clocks take the frame's share at the time scale input has
//      left: a pause from the back button or a double click holds this very
//      frame still, with no fixed step. A pause decided later in the frame
//      (key "p" read in Update, a routine) takes hold from the next frame;
//   3. pending Start calls;
//   4. fixed steps: while the accumulator holds a fixed step of scaled time
//      (none while the time scale is 0): FixedUpdate on all, one physics step
//      of exactly the fixed length, trigger events from that step;
//   5. Update on all, then routines resume;
//   6. a scene load requested during the frame happens here;
//   7. audio advances and the frame's preference writes are committed.
// The caller renders or writes the trace after Frame returns. Runners do not
// call it themselves: RunSession::Step (app/RunSession.h) is the one frame
// of every runner around it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gf {

class Scene;

// The frame loop of the current runtime (engine/Runtime.h).
class Engine {
 public:
  static void Frame(double realDelta);
  static int64_t fixedStepsThisFrame();
};

// Scene loading by name. A load asked for during a frame happens at its end,
// so no component is destroyed while the frame still walks it. Systems of the
// runtime (such as the game's phase) are untouched by a load.
class SceneManager {
 public:
  using Loader = std::function<std::unique_ptr<Scene>(const std::string& nameOrPath, std::string& error)>;
  // Where scenes come from; the scene files (SceneLoader::Load) unless set.
  static void SetLoader(Loader loader);

  static void LoadScene(const std::string& name);  // deferred to the frame's end
  // Replaces the running scene now (start-up, tests). False with `error` set
  // when the scene cannot be loaded; the running scene is then kept.
  static bool LoadNow(const std::string& nameOrPath, std::string& error);
  // Makes a scene built in code the running one (tests, tools).
  static void Adopt(std::unique_ptr<Scene> scene);
  static bool ProcessPendingLoad();  // frame loop step 6
  static void Unload();
  // The running scene: the one last activated (Scene::Activate), which is
  // the loaded one unless a test activates a scene of its own.
  static Scene* current();
  static int loadCount();

  struct State {
    Loader loader;
    std::unique_ptr<Scene> owned;
    Scene* running = nullptr;
    std::string pending;
    bool hasPending = false;
    int loads = 0;
  };
};

// Keyboard keys by name ("p", "escape", "space", ...), latched per frame.
class Input {
 public:
  static bool GetKeyDown(std::string_view name);  // went down this frame
  static bool GetKey(std::string_view name);      // held
  // Runners feed keys; they take effect at the next frame's start.
  static void PressKey(std::string_view name);
  static void ReleaseKey(std::string_view name);
  static void BeginFrame();
  static void Reset();

  struct State {
    std::vector<std::string> queuedDown, queuedUp, down, held;
  };
};

// Ending the program normally (the quit dialog's quit bar, a script's quit).
class Application {
 public:
  static void Quit();
  static bool quitRequested();
};

}  // namespace gf
