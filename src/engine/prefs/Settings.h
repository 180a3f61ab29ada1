// Settings: what the player tunes (volume, look, comfort, how bars fill),
// kept in a small JSON file of their own apart from the records.
//
//   Settings::Open(Settings::DefaultPath());    // runner, at start-up
//   Settings::Override("volume", "0.5", why);   // a command-line flag, this run only
//   Settings::current().gazeFillTime            // anyone, any time
//   Settings::Change("volume", 0.8f);           // the settings panel: applied and saved
//
// The file is `$XDG_CONFIG_HOME/gazeflight/settings.json` (an unset or
// relative XDG_CONFIG_HOME means ~/.config), or $GAZEFLIGHT_SETTINGS. It is
// one JSON object of the keys in Keys(); it is replaced atomically on every
// change, so a crash leaves the old file or the new one. A file that is not
// a JSON object is moved aside to `settings.json.corrupt-N` with one warning
// and the defaults are used; a key with a bad value keeps its default, with
// a warning naming the key and its range; keys this version does not know
// are kept in the file untouched.
//
// Every value from a file or the command line is range-checked here; a bad
// value never reaches the game. Overrides last for the run and are never
// written; changing a key from the panel drops its override.
//
// Each runtime holds its own set (engine/Runtime.h), read through this static
// façade like Prefs. Until Open it holds the defaults in memory.
// Never throws; warnings go to stderr as `gazeflight: warning: ...`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gf {

struct PlayerSettings {
  float volume = 1.f;            // master, 0..1
  float effectsVolume = 1.f;     // sound effects (all but the fanfare), 0..1
  float mouseSensitivity = 1.f;  // multiplier of the mouse's and stick's turn
  bool invertY = false;          // mouse and stick up look down
  float fieldOfView = 75.f;      // vertical, degrees; the desktop window only
  bool comfortVignette = false;  // narrow the view under hard thrust
  bool cameraShake = true;       // the thrust and impact shakes
  float gazeFillTime = 2.f;      // seconds a standard bar takes to fill
  bool selectByClick = false;    // a press fills a gazed bar at once
  // Choices are held as their index in the key's `choices`.
  float pointWith = 1.f;         // head, controller (where one is tracked)
  float thrustToward = 0.f;      // head, controller
  float snapTurn = 3.f;          // off, smooth, 15, 30, 45, 90 degrees a push of the stick
  bool haptics = true;           // controllers pulse on a fill, a pick-up, the boundary
  bool pauseOnFocusLoss = true;  // the window losing focus pauses a level
  float canvasMegapixels = 2.f;  // the page's canvas is drawn at most this big

  bool pointWithController() const { return pointWith >= 0.5f; }
  bool thrustTowardController() const { return thrustToward >= 0.5f; }
  // Degrees a snap turns; 0 for smooth turning, -1 for none.
  float snapTurnDegrees() const;
  // Text settings: empty means unset. Written to the file only when set, so
  // a player who never uses them keeps the file they had.
  std::string server;      // the board's address; empty: offline
  std::string playerName;  // the name the board shows

  bool operator==(const PlayerSettings&) const = default;
};

class Settings {
 public:
  struct Key {
    const char* name;   // the JSON key
    const char* flag;   // the command-line flag, without the dashes
    const char* label;  // as the settings panel names it
    bool isBool;
    float min, max, step;             // numbers only
    float PlayerSettings::*number;    // the member of a number setting, else null
    bool PlayerSettings::*flagValue;  // the member of an on/off setting, else null
    // A setting of named choices: its number is the index (min 0, max the
    // last, step 1), the file and the flags use the names.
    std::vector<const char*> choices = {};
    bool isChoice() const { return !choices.empty(); }
  };
  static const std::vector<Key>& Keys();
  static const Key* Find(std::string_view name);

  // Settings that hold text. Each has a rule that checks and cleans a
  // value: it returns the value as it is kept (trimmed, say), or sets `why`
  // and returns nothing. A layer above the engine that owns the meaning
  // (the board's name rules) installs its rule with SetTextRule; until then
  // a key takes any text up to 256 bytes.
  using TextRule = std::optional<std::string> (*)(std::string_view value, std::string& why);
  struct TextKey {
    const char* name;
    const char* label;
    const char* what;  // for the settings table: what a value looks like
    std::string PlayerSettings::*text;
  };
  static const std::vector<TextKey>& TextKeys();
  static const TextKey* FindText(std::string_view name);
  static void SetTextRule(std::string_view name, TextRule rule);

  static const PlayerSettings& current();
  static std::string DefaultPath();
  // gamecontrollerdb.txt in the settings folder ($XDG_CONFIG_HOME/gazeflight).
  static std::string ControllerMappingsPath();

  // Loads `path` (missing: the defaults, quietly) and remembers it for
  // saving. Returns the warnings, also printed. `readOnly` (a report) never
  // moves, creates or writes a file: a damaged file is only reported.
  static std::vector<std::string> Open(const std::string& path, bool readOnly = false);
  // Defaults, never saved (tests, tools).
  static void OpenInMemory();
  static const std::string& path();

  // Parses `text` for `key` into `into`: a number in range, or true/false
  // (also on/off, yes/no, 1/0). Returns the message otherwise, naming the
  // key and its range.
  static std::optional<std::string> Parse(std::string_view key, std::string_view text, PlayerSettings& into);
  // For this run only.
  static std::optional<std::string> Override(std::string_view key, std::string_view text);

  // The settings panel: sets a key (clamped to its range and step), applies
  // it, traces it and saves the file. False if `key` is unknown.
  static bool Change(std::string_view key, float value);
  // The same for a text key (the name keyboard): checked by its rule, then
  // applied, traced and saved. Returns why it was refused, or nothing.
  static std::optional<std::string> ChangeText(std::string_view key, std::string_view value);
  static float Get(const PlayerSettings& s, const Key& key);
  // A value as JSON: true/false, a number, or a choice's quoted name.
  static std::string ValueText(const Key& key, float value);
  // "80%", "1.25x", "75°", "2.00 s", "On"/"Off": how the panel shows a value.
  static std::string Format(const Key& key, float value);

  // What `gazeflight settings --json` prints: every key with its stored value.
  static std::string StoredJson();
  // How many times the file has been written so far (a page copies it out).
  static uint64_t writes();
  static const PlayerSettings& stored();
  // Writes `s` as the stored settings now (the settings command). False with
  // `error` when the file cannot be written.
  static bool Save(const PlayerSettings& s, std::string& error);

 private:
  static void Apply();
};

}  // namespace gf
