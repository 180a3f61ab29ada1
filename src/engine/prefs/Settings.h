// Settings: what the player tunes (volume, look, comfort, how bars fill),
// kept in a small JSON file of their own apart from the records. The engine
// knows the kinds of setting (a number in a range, on/off, a choice, a
// text); each key is declared by the layer that owns it, in that layer's
// module (engine/Module.h), and read through it (GazeSettings::GazeFillTime()).
//
//   Settings::Open(Settings::DefaultPath());    // runner, at start-up
//   Settings::Override("volume", "0.5", why);   // a command-line flag, this run only
//   Settings::current().Get(GazeSettings::GazeFillTime())   // anyone, any time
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
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gf {

// How the settings panel shows a number.
enum class SettingShown { Times, Percent, Degrees, Seconds, Megapixels };

// A setting the player tunes, declared by the layer that owns it (its
// module) through Settings::Declare: the settings panel, the `settings`
// command, the command-line flags and the file all come from these.
struct SettingKey {
  const char* name;   // the JSON key
  const char* flag;   // the command-line flag, without the dashes
  const char* label;  // as the settings panel names it
  bool isBool;
  float min, max, step;  // numbers only
  float byDefault;       // on/off as 1/0, a choice as its index
  // A setting of named choices: its number is the index (min 0, max the
  // last, step 1), the file and the flags use the names.
  std::vector<const char*> choices;
  SettingShown shown;
  size_t index = 0;  // its place among the declared keys (Declare sets it)
  bool isChoice() const { return !choices.empty(); }
};

// A setting that holds text (the board's address, the player's name). Each
// may have a rule that checks and cleans a value: it returns the value as it
// is kept (trimmed, say), or sets `why` and returns nothing. Without one a
// key takes any text up to 256 bytes.
using SettingTextRule = std::optional<std::string> (*)(std::string_view value, std::string& why);
struct TextSettingKey {
  const char* name;
  const char* label;
  const char* what;  // for the settings table: what a value looks like
  SettingTextRule rule = nullptr;
  size_t index = 0;
};

// A value for every declared key: a number (on/off as 1/0, a choice as its
// index) and a text for each text key; a new one holds the defaults.
class PlayerSettings {
 public:
  PlayerSettings();
  float Get(const SettingKey& k) const { return k.index < numbers_.size() ? numbers_[k.index] : k.byDefault; }
  bool On(const SettingKey& k) const { return Get(k) != 0.f; }
  void Set(const SettingKey& k, float value);
  // Empty means unset. Written to the file only when set, so a player who
  // never uses them keeps the file they had.
  const std::string& Text(const TextSettingKey& k) const;
  void SetText(const TextSettingKey& k, std::string value);
  bool operator==(const PlayerSettings& other) const;

 private:
  std::vector<float> numbers_;
  std::vector<std::string> texts_;
};

class Settings {
 public:
  using Key = SettingKey;
  using TextKey = TextSettingKey;
  using TextRule = SettingTextRule;

  // The declarations, made once for the process by each layer's module
  // before any run starts, then only read (on any thread). Keys are listed
  // (file, table, flags) in the order they were declared. Declaring a name
  // again gives the first declaration.
  static const Key& Declare(Key key);
  static const TextKey& DeclareText(TextKey key);
  // The kinds of key, for the modules' declarations.
  static Key Number(const char* name, const char* flag, const char* label, float min, float max, float step,
                    float byDefault, SettingShown shown);
  static Key OnOff(const char* name, const char* flag, const char* label, bool byDefault);
  static Key Choice(const char* name, const char* flag, const char* label, std::vector<const char*> choices,
                    size_t byDefault);

  static const std::deque<Key>& Keys();
  static const Key* Find(std::string_view name);
  static const std::deque<TextKey>& TextKeys();
  static const TextKey* FindText(std::string_view name);
  // A rule for a text key from a layer above the one that declared it (the
  // board client's address rule, where there is one).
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
