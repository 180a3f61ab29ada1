#include "app/GhostCommand.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "app/CodeFiles.h"
#include "engine/Engine.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameRuntime.h"
#include "game/TimeTrial.h"
#include "play/GhostRun.h"
#include "play/HighScoreManager.h"

namespace gf {

namespace {

constexpr int kExitFailed = 1;

// The ship a friend's run will be raced with: the running game's, or the
// prepared scene's when no game runs (the ghost command). A scene that
// cannot be loaded leaves only the checks of time (the game would not start
// either, and says so itself).
ShipLimits ShipToRaceWith(float interval) {
  if (const Scene* running = SceneManager::current()) return TimeTrial::LimitsOf(*running, interval);
  const auto runtime = MakeGameRuntime();
  runtime->MakeCurrent();
  std::string error;
  const auto scene = SceneLoader::Load("main", error);
  return scene ? TimeTrial::LimitsOf(*scene, interval) : TimeTrial::LimitsOf(Scene("none"), interval);
}

// Why no game could fly `run`, or empty.
std::string Unflyable(const GhostRun& run) {
  std::string why = run.Unflyable(ShipToRaceWith(run.interval));
  return why.empty() ? why : "no game could fly it: " + why;
}

// Reads only, as the records command does: exporting never creates, changes
// or moves the records file.
int Export(const GhostOptions& o, std::ostream& out, std::ostream& err) {
  const std::optional<StoredBytes> ghost = ReadStoredBytes(o.prefsPath, HighScoreManager::GhostKey(o.level), err);
  if (!ghost) return kExitFailed;
  if (!ghost->stored || ghost->bytes.empty()) {  // empty: the best time has no ghost (a run past the cap)
    err << "gazeflight: no ghost of level " << o.level << " is stored yet; finish the level to make one\n";
    return kExitFailed;
  }
  GhostRun run;
  std::string why;
  if (!GhostRun::Decode(ghost->bytes, run, why) || run.level != o.level) {
    if (why.empty()) why = "it belongs to level " + std::to_string(run.level);
    err << "gazeflight: the stored ghost of level " << o.level << " cannot be passed on: " << why << "\n";
    return kExitFailed;
  }
  out << run.ToCode() << "\n";
  out.flush();
  if (!out) {
    err << "gazeflight: could not write the ghost code\n";
    return kExitFailed;
  }
  return kExitOk;
}

int Import(const GhostOptions& o, std::istream& stdinStream, std::ostream& out, std::ostream& err) {
  const std::string from = CodeSource(o.file);
  const std::optional<std::string> text = ReadCodeText(o.file, stdinStream, GhostRun::kMaxCodeLength);
  if (!text) {
    err << "gazeflight: cannot read a ghost code from " << from << "\n";
    return kExitUsage;
  }
  // Checked before the store is opened, so a refused code creates no file.
  GhostRun run;
  std::string why;
  if (!GhostRun::FromCode(*text, run, why) || !(why = Unflyable(run)).empty()) {
    err << "gazeflight: the ghost code in " << from << " was refused: " << why << "\n";
    return kExitUsage;
  }

  HighScoreManager::DeclareRecords();
  Prefs::Open(o.prefsPath.empty() ? Prefs::DefaultPath() : o.prefsPath);  // prints its own warnings
  std::string message;
  StoreRivalGhost(*text, message);
  Prefs::EndFrame();
  Prefs::Flush();
  const bool saved = Prefs::persistent();
  Prefs::Close();
  if (!saved) {
    err << "gazeflight: the rival ghost could not be saved to the records file\n";
    return kExitFailed;
  }
  out << message << "\n";
  return kExitOk;
}

}  // namespace

bool BestRunCode(int level, std::string& code, std::string& why) {
  const std::string bytes = Prefs::GetBlob(HighScoreManager::GhostKey(level));
  if (bytes.empty()) {
    why = "level " + std::to_string(level) + " has no best run yet; finish it to make one";
    return false;
  }
  GhostRun run;
  if (!GhostRun::Decode(bytes, run, why) || run.level != level) {
    if (why.empty()) why = "it belongs to level " + std::to_string(run.level);
    why = "the best run of level " + std::to_string(level) + " cannot be passed on: " + why;
    return false;
  }
  code = run.ToCode();
  return true;
}

bool StoreRivalGhost(std::string_view code, std::string& message) {
  GhostRun run;
  std::string why;
  if (!GhostRun::FromCode(code, run, why) || !(why = Unflyable(run)).empty()) {
    message = "The ghost code was refused: " + why + ".";
    return false;
  }
  const std::string key = HighScoreManager::RivalGhostKey(run.level);
  const bool replaced = Prefs::HasKey(key);
  Prefs::SetBlob(key, run.Encode());
  message = fmt::format("Stored a {:.2f} s run of level {} as its rival{}; it flies beside you from the next run.",
                        run.finishTime, run.level, replaced ? " (replacing the one before)" : "");
  return true;
}

int RunGhost(const GhostOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  Runtime runtime;  // the command's own state, dropped when it is done
  return options.action == GhostOptions::Action::Export ? Export(options, out, err) : Import(options, in, out, err);
}

}  // namespace gf
