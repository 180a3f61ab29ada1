#include "replay/Verify.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/prefs/Settings.h"
#include "engine/scene/SceneLoader.h"
#include "flight/FlightModule.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "game/RunRecording.h"
#include "gaze/GazeKit.h"
#include "gaze/GazeModule.h"
#include "play/HighScoreManager.h"

namespace gf::replay {

namespace {

Verdict Refuse(std::string why) {
  Verdict v;
  v.reason = std::move(why);
  return v;
}

// The game's scene file, read and parsed once for every verification in the
// process, on whichever thread comes first: it is the game's own file, not
// a run's state, and building from it only reads it.
const SceneLoader::Source* GameScene(std::string& error) {
  static std::once_flag once;
  static std::optional<SceneLoader::Source> source;
  static std::string why;
  std::call_once(once, [] { source = SceneLoader::ReadSource("main", why); });
  if (!source) error = why;
  return source ? &*source : nullptr;
}

// Components whose updates only draw or sound, which nothing the flight
// reads looks at: a verification is seen and heard by nobody, so they are
// not updated (they still enable, listen and start). Each is among what the
// level hash leaves out as only seen or heard.
std::vector<std::string> NotFlown() {
  return {"CollectibleCues", "Reticle", "SpaceDust", "VelocityMarker", "WellHum", "FlightSounds"};
}

// Each level's hash, as the game's scene gives it: the same for every
// verification in the process, so worked out once (0: not yet).
std::atomic<uint64_t>& CachedHash(int level) {
  static std::array<std::atomic<uint64_t>, 100> hashes{};
  return hashes[static_cast<size_t>(std::clamp(level, 0, 99))];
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

  // The replay's own runtime: current on this thread while it lives, and
  // everything it made gone with it. Its records store stays in memory.
  Runtime* const outer = Runtime::currentOrNull();
  auto runtime = MakeGameRuntime(code.start.seed, code.start.headsetPresent);
  RunRecorder& recorder = runtime->Attach(std::make_unique<RunRecorder>());
  recorder.replaying = true;
  HighScoreManager::DeclareRecords();
  const SettingKey& fill = GazeSettings::GazeFillTime();
  if (!(code.start.gazeFillTime >= fill.min && code.start.gazeFillTime <= fill.max)) {
    runtime.reset();
    if (outer) outer->MakeCurrent();
    return Refuse("the run code's settings are not ones a game could have");
  }
  auto settings = std::make_unique<PlayerSettings>();
  settings->Set(GazeSettings::GazeFillTime(), code.start.gazeFillTime);
  settings->Set(GazeSettings::SelectByClick(), code.start.selectByClick ? 1.f : 0.f);
  settings->Set(FlightSettings::CameraShake(), code.start.cameraShake ? 1.f : 0.f);
  PlayerSettings& flying = *settings;
  runtime->ownSettings.reset(settings.release());

  Verdict verdict;
  verdict.level = code.level;
  [&] {
    std::string error;
    const SceneLoader::Source* source = GameScene(error);
    if (!source) {
      verdict.reason = "this game's scene cannot be loaded (" + error + ")";
      return;
    }
    SceneManager::SetLoader([source](const std::string&, std::string& why) {
      auto scene = SceneLoader::Build(*source, why);
      if (scene) scene->SkipUpdatesOf(NotFlown());
      return scene;
    });
    if (!SceneManager::LoadNow("main", error)) {
      verdict.reason = "this game's scene cannot be loaded (" + error + ")";
      return;
    }
    std::atomic<uint64_t>& cached = CachedHash(code.level);
    uint64_t hash = cached.load(std::memory_order_relaxed);
    if (hash == 0) {
      hash = LevelContentHash(*SceneManager::current(), code.level);
      cached.store(hash, std::memory_order_relaxed);
    }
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
