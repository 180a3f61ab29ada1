// Options: what the command line asked for, shared by the runners and the
// records command. Filled by Cli.cpp; read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gf {

// The program's exit statuses (the README lists them for players). A
// signal that ends the game cleanly gives 128 + its number, as a shell
// reports a process killed by it.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoWindow = 1;    // no display, or the window cannot be opened
inline constexpr int kExitUsage = 2;       // bad command line, input script or output path
inline constexpr int kExitLoadError = 3;   // a scene, an asset or the records to report cannot be read
inline constexpr int kExitWriteError = 4;  // the trace, a screenshot or standard output cannot be written
inline constexpr int kExitRefused = 5;     // `run verify`: the run code does not fly to the time it claims

struct RunOptions {
  bool headless = false;
  bool stereo = false;
  bool lens = false;                     // --stereo --lens: each eye through a phone viewer's lens correction
  float lensK1 = 0.22f, lensK2 = 0.24f;  // barrel distortion: r * (1 + k1 r^2 + k2 r^4)
  float lensChromatic = 0.015f;          // how far apart red and blue are taken
  float eyeSeparation = 0.064f;          // metres between the stereo eyes
  // Smooth edges: "auto" (multisampling where it is cheap, else the FXAA
  // pass; stills always multisample), "msaa", "fxaa" or "off".
  std::string antialias = "auto";
  bool noHeadset = false;
  bool controller = false;  // the window's mouse aims a simulated hand controller; the head stays
  bool autopilot = false;
  bool racing = false;            // the autopilot races (implies autopilot)
  bool raceRecord = false;        // every level races its board's record (a server must be set)
  bool boardWait = false;         // headless: each frame waits for the board's answers (runs that repeat)
  double fps = 90.0;              // headless frame rate
  bool fixedWindowStep = false;   // --fps given to a window: each of its frames steps exactly 1/fps
  std::optional<int64_t> frames;  // stop after N frames
  std::optional<double> seconds;  // stop after S seconds of real (virtual, headless) time
  std::string inputFile;          // input script; "-" is stdin
  std::string traceFile;          // JSON Lines trace; "-" is stdout
  std::string scene = "main";     // scene name or path
  std::string prefsPath;          // empty: the default store
  std::string settingsPath;       // empty: the default settings file
  // Settings for this run only (key, value as typed), already range-checked.
  std::vector<std::pair<std::string, std::string>> settings;
  uint64_t seed = 1;
  std::optional<int> startLevel;  // call GameManager.StartLevel(N) once the scene is up
  std::string screenshotFile;     // desktop: save a PNG ...
  double screenshotAt = 1.0;      // ... at this many seconds
  int width = 1280, height = 720;
};

// The records file of a run: --prefs, else $GAZEFLIGHT_PREFS, else the
// player's own, except that a run the player does not fly (--autopilot,
// --racing, --screenshot) keeps its records apart, in
// autopilot-records.sqlite3 beside the player's: an autopilot's time must
// never stand as the player's best, nor a demo count the player's attempts.
std::string RecordsPathOf(const RunOptions& o);

// gazeflight board LEVEL [--server URL] [--json] [--settings PATH] [--prefs PATH]
struct BoardOptions {
  int level = 0;
  std::string server;        // empty: the settings' server
  std::string settingsPath;  // empty: the default settings file
  bool json = false;
};

// gazeflight ghost export LEVEL [--prefs PATH]
// gazeflight ghost import FILE|- [--prefs PATH]
struct GhostOptions {
  enum class Action { Export, Import };
  Action action = Action::Export;
  int level = 0;          // export
  std::string file;       // import; "-" is stdin
  std::string prefsPath;  // empty: the default store
};

// gazeflight run export LEVEL [--prefs PATH]
// gazeflight run verify FILE|- [--json]
struct RunCodeOptions {
  enum class Action { Export, Verify };
  Action action = Action::Export;
  int level = 0;          // export
  std::string file;       // verify; "-" is stdin
  std::string prefsPath;  // export; empty: the default store
  bool json = false;      // verify
};

// gazeflight records [--prefs PATH] [--json]
struct RecordsOptions {
  std::string prefsPath;  // empty: the default store
  bool json = false;
};

// gazeflight settings [--json] | settings set KEY VALUE
struct SettingsOptions {
  std::string path;  // empty: the default settings file
  bool json = false;
  bool set = false;
  std::string key, value;
};

}  // namespace gf
