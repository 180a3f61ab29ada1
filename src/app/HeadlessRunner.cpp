#include "app/HeadlessRunner.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/AutopilotHook.h"
#include "app/InputScript.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"
#include "play/GameManager.h"

namespace gf {

namespace {

void Error(const std::string& msg) { std::fprintf(stderr, "gazeflight: %s\n", msg.c_str()); }

class Autopilot {
 public:
  void Set(bool on) {
    if (on && !on_) {
      if (!AutopilotHook::step) {
        if (!warned_) Debug::Warning("this build has no autopilot; going on without it");
        warned_ = true;
        return;
      }
      if (AutopilotHook::reset) AutopilotHook::reset();
    }
    on_ = on && AutopilotHook::step;
  }
  void Step(double t) const {
    if (on_) AutopilotHook::step(t);
  }

 private:
  bool on_ = false, warned_ = false;
};

// The trace goes to a file, to stdout, or nowhere; the sink is detached
// again on every way out so no dangling stream is left behind.
class TraceSink {
 public:
  bool Open(const std::string& path) {
    if (path.empty()) return true;
    if (path == "-") {
      Trace::SetSink(&std::cout);
      return true;
    }
    file_ = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file_) return false;
    Trace::SetSink(file_.get());
    return true;
  }
  void Close() {
    Trace::SetSink(nullptr);
    if (file_) file_->close();
    file_.reset();
  }
  ~TraceSink() { Close(); }

 private:
  std::unique_ptr<std::ofstream> file_;
};

void Apply(const ScriptCommand& c, Autopilot& autopilot, bool& quit, std::vector<std::string>& keysDown) {
  switch (c.kind) {
    case ScriptCommand::Kind::Look:
      HeadsetDevice::SetHead(c.yaw, c.pitch);
      break;
    case ScriptCommand::Kind::LookAt: {
      float yaw = 0, pitch = 0;
      std::string why;
      Scene* scene = SceneManager::current();
      if (!scene) why = "lookat: no scene";
      if (scene && LookAtAngles(*scene, c.arg, yaw, pitch, why))
        HeadsetDevice::SetHead(yaw, pitch);
      else
        Debug::Warning("input line " + std::to_string(c.line) + ": " + why);
      break;
    }
    case ScriptCommand::Kind::Press:
      HeadsetDevice::SetTouchpad(true);
      break;
    case ScriptCommand::Kind::Release:
      HeadsetDevice::SetTouchpad(false);
      break;
    case ScriptCommand::Kind::Back:
      HeadsetDevice::PressBack();
      break;
    case ScriptCommand::Kind::Key:
      Input::PressKey(c.arg);
      keysDown.push_back(c.arg);
      break;
    case ScriptCommand::Kind::Autopilot:
      autopilot.Set(c.on);
      break;
    case ScriptCommand::Kind::Quit:
      quit = true;
      break;
  }
}

}  // namespace

int RunHeadless(const RunOptions& options) {
  InputScript script;
  if (!options.inputFile.empty()) {
    std::string error;
    if (!script.Load(options.inputFile, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return kExitUsage;
    }
  }
  TraceSink sink;
  if (!sink.Open(options.traceFile)) {
    Error("cannot write the trace to " + options.traceFile);
    return kExitUsage;
  }

  Debug::SetEcho(false);
  Prefs::Open(options.prefsPath.empty() ? Prefs::DefaultPath() : options.prefsPath);  // prints its own warnings
  Random::Seed(options.seed);
  Time::Reset();
  Input::Reset();
  HeadsetDevice::Reset();
  HeadsetDevice::SetPresent(!options.noHeadset);
  Application::ResetQuit();
  Gaze::Install();
  SceneLoader::Install();

  std::string error;
  if (!SceneManager::LoadNow(options.scene, error)) {
    Error(error);
    Prefs::Close();
    return kExitLoadError;
  }
  if (options.startLevel) {
    if (GameManager* gm = GameManager::Find())
      gm->StartLevel(*options.startLevel);
    else
      Debug::Warning("--start-level: the scene has no active object tagged \"GameManager\"");
  }

  Autopilot autopilot;
  autopilot.Set(options.autopilot);
  const double dt = 1.0 / options.fps;
  int64_t frames = 0;
  int reportedState = 0;
  std::vector<std::string> keysDown;
  for (;;) {
    if (options.frames && frames >= *options.frames) break;
    if (options.seconds && Time::unscaledTimePrecise() >= *options.seconds - 1e-9) break;
    if (Application::quitRequested()) break;

    // The same addition Time::BeginFrame makes, so script times compare
    // with exactly the clock the frame will read.
    const double frameTime = Time::unscaledTimePrecise() + dt;
    for (const std::string& k : keysDown) Input::ReleaseKey(k);  // a scripted key is down for one frame
    keysDown.clear();
    bool quit = false;
    for (const ScriptCommand* c : script.TakeDue(frameTime)) {
      Apply(*c, autopilot, quit, keysDown);
      if (quit) break;
    }
    if (quit) {
      Trace::Quit();
      break;
    }
    autopilot.Step(frameTime);

    Engine::Frame(dt);
    ++frames;
    if (GameManager::gameState != reportedState) {
      reportedState = GameManager::gameState;
      Trace::State(reportedState);
    }
  }

  Trace::End(frames, Time::unscaledTimePrecise());
  // The end line is the last: what the scene does while it is torn down
  // (sources stopping, panels switching off) is not part of the run.
  sink.Close();
  SceneManager::Unload();
  Prefs::Close();
  return kExitOk;
}

}  // namespace gf
