#include "app/RunSession.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>

#include <fmt/format.h>

#include "app/Autopilot.h"
#include "app/GhostCommand.h"
#include "app/Signals.h"
#include "app/TraceOutput.h"
#include "board/client/ClientCore.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Startup.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "game/RunRecording.h"
#include "gaze/HeadsetDevice.h"
#include "menus/ShareBest.h"
#include "play/HighScoreManager.h"
#include "replay/RunExport.h"

namespace gf {

void PrintError(const std::string& message) { std::fprintf(stderr, "gazeflight: %s\n", message.c_str()); }

std::string Platform::Share(int level, const std::string&) {
  return fmt::format("gazeflight ghost export {} prints its code", level);
}

namespace {

// The runner's switch for the built-in player (--autopilot, a script's
// `autopilot on`/`off`); switching it on starts a fresh player.
class AutopilotSwitch {
 public:
  void Set(bool on) {
    if (on && !on_) Autopilot::instance().Restart();
    on_ = on;
  }
  void Step(double frameTime) const {
    if (on_) Autopilot::instance().Step(frameTime);
  }
  bool on() const { return on_; }

 private:
  bool on_ = false;
};

std::string JsonVec(Vec3 v) { return fmt::format("[{},{},{}]", v.x, v.y, v.z); }

// `probe PATH`: where the object is, for a script to check, as the frame
// before the command left it.
void Probe(const ScriptCommand& c) {
  const GameObject* o = Scene::Find(c.arg);
  if (!o) {
    Debug::Warning("input line " + std::to_string(c.line) + ": probe: no object at " + c.arg);
    return;
  }
  std::string fields = "\"path\":" + Trace::Quote(c.arg) + ",\"pos\":" + JsonVec(o->transform().position());
  if (const auto* body = o->GetComponent<Rigidbody>()) fields += ",\"vel\":" + JsonVec(body->velocity());
  Trace::Emit("probe", fields);
}

void Apply(const ScriptCommand& c, AutopilotSwitch& autopilot, bool& quit, std::vector<std::string>& keysDown) {
  switch (c.kind) {
    case ScriptCommand::Kind::Look: HeadsetDevice::SetHead(c.yaw, c.pitch); break;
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
    case ScriptCommand::Kind::Point: HeadsetDevice::AimSimulatedController(c.yaw, c.pitch); break;
    case ScriptCommand::Kind::PointAt: {
      float yaw = 0, pitch = 0;
      std::string why;
      Scene* scene = SceneManager::current();
      if (!scene) why = "pointat: no scene";
      if (scene && PointAtAngles(*scene, c.arg, yaw, pitch, why))
        HeadsetDevice::AimSimulatedController(yaw, pitch);
      else
        Debug::Warning("input line " + std::to_string(c.line) + ": " + why);
      break;
    }
    case ScriptCommand::Kind::PointOff: HeadsetDevice::ClearController(); break;
    case ScriptCommand::Kind::Press: HeadsetDevice::SetTouchpad(true); break;
    case ScriptCommand::Kind::Release: HeadsetDevice::SetTouchpad(false); break;
    case ScriptCommand::Kind::Click:
      HeadsetDevice::SetTouchpad(true);
      HeadsetDevice::SetTouchpad(false);
      break;
    case ScriptCommand::Kind::Back: HeadsetDevice::PressBack(); break;
    case ScriptCommand::Kind::Blur: HeadsetDevice::LoseFocus(); break;
    case ScriptCommand::Kind::Key:
      Input::PressKey(c.arg);
      keysDown.push_back(c.arg);
      break;
    case ScriptCommand::Kind::Autopilot: {
      Autopilot::Mode mode;
      if (Autopilot::ParseMode(c.mode, mode)) Autopilot::instance().SetMode(mode);
      autopilot.Set(c.on);
      break;
    }
    case ScriptCommand::Kind::Probe: Probe(c); break;
    case ScriptCommand::Kind::Quit: quit = true; break;
  }
}

}  // namespace

struct RunSession::Impl {
  std::unique_ptr<Runtime> runtime;  // the run's whole state, current while it runs
  InputScript script;
  TraceOutput trace;
  int status = kExitOk;  // what the run ends with, unless a signal ended it
  AutopilotSwitch autopilot;
  std::vector<std::string> keysDown;
  RunOptions options;
  int64_t frames = 0;
  int reportedState = 0;
  bool prefsOpen = false;
  std::optional<int> startLevel;  // asked for on the command line, not yet started
};

namespace {

// The code the board takes for a level's best run, made from the stored
// recording on the frame that made the best time.
std::optional<std::string> BestRunCode(int level) {
  std::string code, why;
  if (!replay::StoredRunCode(level, code, why)) return std::nullopt;
  return code;
}

// With a server set, the board's client joins the run (and sends what is
// queued at once); with none, nothing of it exists.
void StartBoard(const RunOptions& options) {
  board::AttachBoard(BestRunCode, options.raceRecord, options.boardWait && options.headless);
}

void FinishBoardTraffic() { board::FinishBoard(5.0); }

}  // namespace

RunSession::RunSession() : impl_(std::make_unique<Impl>()) {}
RunSession::~RunSession() = default;

int RunSession::Start(const RunOptions& options, Platform& platform) {
  Impl& m = *impl_;
  m.options = options;
  m.runtime = MakeGameRuntime(options.seed, !options.noHeadset);
  startup::Step("runtime");
  if (!options.inputFile.empty()) {
    std::string error;
    if (!m.script.Load(options.inputFile, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return kExitUsage;
    }
  }
  if (std::string error; !m.trace.Open(options.traceFile, error)) {
    PrintError(error);
    return kExitWriteError;
  }

  HighScoreManager::DeclareRecords();
  Prefs::Open(RecordsPathOf(options));  // prints its own warnings
  m.prefsOpen = true;
  Settings::Open(options.settingsPath.empty() ? Settings::DefaultPath() : options.settingsPath);  // warns itself
  for (const auto& [key, value] : options.settings) Settings::Override(key, value);  // checked by the command line
  StartBoard(options);
  startup::Step("records and settings");
  platform.Open();
  startup::Step("sound device");

  std::string error;
  if (!SceneManager::LoadNow(options.scene, error)) {
    PrintError(error);
    Prefs::Close();
    m.prefsOpen = false;
    return kExitLoadError;
  }
  startup::Step("scene");
  m.runtime->Get<RunRecorder>().TakeLevelHashes();  // the start pays for them, not its first frame
  startup::Step("level hashes");
  m.startLevel = options.startLevel;
  Autopilot::instance().SetMode(options.racing ? Autopilot::Mode::Racing : Autopilot::Mode::Careful);
  m.autopilot.Set(options.autopilot || options.racing);
  return kExitOk;
}

bool RunSession::Step(Platform& platform) {
  Impl& m = *impl_;
  m.runtime->MakeCurrent();  // a browser may run other code between frames
  const RunOptions& o = m.options;
  if (o.frames && m.frames >= *o.frames) return false;
  if (o.seconds && Time::unscaledTimePrecise() >= *o.seconds - 1e-9) return false;
  if (Application::quitRequested()) return false;
  if (const int sig = ShutdownSignal()) {
    Trace::Emit("signal", fmt::format("\"name\":\"{}\"", SignalName(sig)));
    return false;
  }

  double realDelta = 0;
  if (!platform.Poll(realDelta)) return false;

  const double frameTime = Time::NextFrameTime(realDelta);
  for (const std::string& k : m.keysDown) Input::ReleaseKey(k);  // a scripted key is down for one frame
  m.keysDown.clear();
  bool quit = false;
  for (const ScriptCommand* c : m.script.TakeDue(frameTime)) {
    Apply(*c, m.autopilot, quit, m.keysDown);
    if (quit) break;
  }
  if (quit) {
    Trace::Emit("quit", "");
    return false;
  }
  m.autopilot.Step(frameTime);

  m.runtime->Get<RunRecorder>().Capture(realDelta);
  Engine::Frame(realDelta);
  ++m.frames;

  if (m.startLevel) {
    StartLevelAsChosen(*m.startLevel);
    m.runtime->Get<RunRecorder>().StartedLevel(*m.startLevel);
    m.startLevel.reset();
  }
  m.runtime->Get<RunRecorder>().TakeLevelHashes();  // a load in this frame: while its fade still covers it
  if (const int level = ShareBest::TakeAsked()) {
    std::string code, why;
    if (BestRunCode(level, code, why)) {
      ShareBest::ShowResult(platform.Share(level, code));
    } else {
      why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
      ShareBest::ShowResult(why);
    }
  }
  if (GameManager::gameState() != m.reportedState) {
    m.reportedState = GameManager::gameState();
    if (Trace::enabled()) Trace::Emit("state", fmt::format("\"value\":{}", m.reportedState));
  }

  // Written every frame, so a trace read live, or cut short by a kill, is
  // whole up to the last frame.
  if (!m.trace.WriteFrame()) {
    PrintError(m.trace.error() + "; the run ends here");
    m.status = kExitWriteError;
    return false;
  }
  if (m.frames == 1) startup::Step("first frame's simulation");
  if (!platform.Render()) return false;
  platform.Present();
  if (m.frames == 1) startup::Report();
  return true;
}

int RunSession::Finish() {
  Impl& m = *impl_;
  if (m.runtime) m.runtime->MakeCurrent();
  // Runs being sent get a few seconds to be answered, as the records get
  // theirs to be saved; their answers are part of the run, before `end`.
  FinishBoardTraffic();
  Trace::End(m.frames, Time::unscaledTimePrecise());
  // The end line is the last: what the scene does while it is torn down
  // (sources stopping, panels switching off) is not part of the run.
  const bool failedBefore = m.trace.failed();
  if (!m.trace.Close() && !failedBefore) {
    PrintError(m.trace.error());
    m.status = kExitWriteError;
  }
  SceneManager::Unload();
  if (m.prefsOpen) Prefs::Close();
  m.prefsOpen = false;
  if (const int sig = ShutdownSignal()) return 128 + sig;
  return m.status;
}

void RunSession::Fail(int status) {
  if (impl_->status == kExitOk) impl_->status = status;
}

int64_t RunSession::frames() const { return impl_->frames; }
bool RunSession::autopilotOn() const { return impl_->autopilot.on(); }

}  // namespace gf
