#include "replay/Verify.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "engine/Engine.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/prefs/Settings.h"
#include "engine/scene/Registry.h"
#include "flight/FlightComponents.h"
#include "gaze/GazeComponents.h"
#include "gaze/GazeKit.h"
#include "menus/MenuComponents.h"
#include "play/GameManager.h"
#include "play/HighScoreManager.h"
#include "play/PlayComponents.h"
#include "play/RunRecording.h"

namespace gf::replay {

namespace {

Verdict Refuse(std::string why) {
  Verdict v;
  v.reason = std::move(why);
  return v;
}

// The registry is shared by every runtime: filled once, then only read.
void RegisterOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEngineComponents();
    RegisterGazeComponents();
    RegisterPlayComponents();
    RegisterFlightComponents();
    RegisterMenuComponents();
  });
}

}  // namespace

Verdict VerifyRunCode(std::string_view text) {
  RunCode code;
  std::string why;
  if (!RunCode::FromText(text, code, why)) return Refuse(why);
  if (code.simulationVersion != kSimulationVersion)
    return Refuse(
        fmt::format("the run was recorded by a game whose flight is of version {}, and this game flies "
                    "version {}",
                    code.simulationVersion, kSimulationVersion));
  if (!code.CheckFrames(why)) return Refuse(why);

  RegisterOnce();
  // The replay's own runtime: current on this thread while it lives, and
  // everything it made gone with it. Its records store stays in memory.
  Runtime* const outer = Runtime::currentIfAny();
  auto runtime = std::make_unique<Runtime>(code.start.seed);
  runtime->Attach(std::make_unique<GazeKit>()).device.present = code.start.headsetPresent;
  runtime->Attach(std::make_unique<GameState>());
  RunRecorder& recorder = runtime->Attach(std::make_unique<RunRecorder>());
  recorder.replaying = true;
  HighScoreManager::DeclareRecords();
  const Settings::Key* fill = Settings::Find("gazeFillTime");
  if (!fill || !(code.start.gazeFillTime >= fill->min && code.start.gazeFillTime <= fill->max)) {
    runtime.reset();
    if (outer) outer->MakeCurrent();
    return Refuse("the run code's settings are not ones a game could have");
  }
  auto settings = std::make_unique<PlayerSettings>();
  settings->gazeFillTime = code.start.gazeFillTime;
  settings->selectByClick = code.start.selectByClick;
  settings->cameraShake = code.start.cameraShake;
  PlayerSettings& flying = *settings;
  runtime->ownSettings.reset(settings.release());

  Verdict verdict;
  verdict.level = code.level;
  [&] {
    std::string error;
    if (!SceneManager::LoadNow("main", error)) {
      verdict.reason = "this game's scene cannot be loaded (" + error + ")";
      return;
    }
    const uint64_t hash = LevelContentHash(*SceneManager::current(), code.level);
    if (hash == 0) {
      verdict.reason = fmt::format("this game has no level {}", code.level);
      return;
    }
    if (hash != code.levelHash) {
      verdict.reason =
          fmt::format("the run was flown on another level {} than this game's (its content differs)", code.level);
      return;
    }
    RunRecorder::Restore(code.start);
    RunCode::Frames frames(code);
    FrameInput f;
    size_t nextKey = 0;
    while (frames.Next(f, error)) {
      RunRecorder::Apply(f, code.keys, nextKey, frames.index() - 1);
      PutFlightSettings(f.settings, flying);
      ++recorder.replayFrames;  // a finish inside this frame is at this count
      Engine::Frame(f.dt);
      if (f.startLevel) StartLevelAsChosen(f.startLevel);
    }
    if (!error.empty()) {  // CheckFrames read the same columns; kept for safety
      verdict.reason = error;
      return;
    }
    if (recorder.finishes.empty() || recorder.finishes.back().frame != code.frameCount ||
        recorder.finishes.back().level != code.level) {
      verdict.reason = fmt::format("the recording never finishes level {}", code.level);
      return;
    }
    const RunRecorder::Finish& finish = recorder.finishes.back();
    verdict.seconds = finish.time;
    for (const float s : finish.splits) verdict.pickups.push_back(s);
    if (finish.time != code.claimedTime) {
      verdict.reason = fmt::format("the recording finishes level {} in {} s, not in the {} s it claims", code.level,
                                   finish.time, code.claimedTime);
      return;
    }
    verdict.ghostCode = finish.ghostCode;
    verdict.verified = true;
  }();
  runtime.reset();
  if (outer) outer->MakeCurrent();
  return verdict;
}

}  // namespace gf::replay
