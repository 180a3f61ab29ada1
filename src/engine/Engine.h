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

class Engine {
 public:
  static void Frame(double realDelta);
  // Called in step 1 after the clocks advance, in the order added.
  static void AddInputPoller(void (*poll)());
  static void ClearInputPollers();
  static int64_t fixedStepsThisFrame() { return s_fixedSteps; }

 private:
  static inline std::vector<void (*)()> s_pollers;
  static inline int64_t s_fixedSteps = 0;
};

// Scene loading by name. A load asked for during a frame happens at its end,
// so no component is destroyed while the frame still walks it. Statics of
// components (such as the game's phase) are untouched by a load.
class SceneManager {
 public:
  using Loader = std::function<std::unique_ptr<Scene>(const std::string& nameOrPath, std::string& error)>;
  static void SetLoader(Loader loader) { s_loader = std::move(loader); }

  static void LoadScene(const std::string& name);  // deferred to the frame's end
  // Replaces the running scene now (start-up, tests). False with `error` set
  // when the scene cannot be loaded; the running scene is then kept.
  static bool LoadNow(const std::string& nameOrPath, std::string& error);
  // Makes a scene built in code the running one (tests, tools).
  static void Adopt(std::unique_ptr<Scene> scene);
  static bool ProcessPendingLoad();  // frame loop step 5
  static void Unload();
  static Scene* current() { return s_current.get(); }
  static const std::string& lastError() { return s_lastError; }
  static int loadCount() { return s_loads; }

 private:
  static inline Loader s_loader;
  static inline std::unique_ptr<Scene> s_current;
  static inline std::string s_pending, s_lastError;
  static inline bool s_hasPending = false;
  static inline int s_loads = 0;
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

 private:
  static inline std::vector<std::string> s_queuedDown, s_queuedUp, s_down, s_held;
};

}  // namespace gf

namespace gf {
// Ending the program normally (the quit dialog's quit bar, a script's quit).
class Application {
 public:
  static void Quit() { s_quit = true; }
  static bool quitRequested() { return s_quit; }
  static void ResetQuit() { s_quit = false; }

 private:
  static inline bool s_quit = false;
};
}  // namespace gf
