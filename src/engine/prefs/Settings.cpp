#include "engine/prefs/Settings.h"

#include "engine/Runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/BoundedRead.h"
#include "engine/EngineModule.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/prefs/Files.h"

namespace gf {

// A runtime's settings: each run reads and changes its own.
struct settings_detail::State {
  PlayerSettings stored;                   // what the file holds (or will)
  std::map<std::string, float> overrides;  // this run's flags, by key
  std::map<std::string, std::string> textOverrides;
  PlayerSettings current;                                             // stored with the overrides on top
  nlohmann::ordered_json unknown = nlohmann::ordered_json::object();  // keys of another version, kept as they were
  std::string path;                                                   // empty: never saved
  bool warnedSave = false;
  std::set<std::string> changed;  // keys this program changed: the only ones it writes over
  uint64_t writes = 0;            // times this runtime has written the file
};

void settings_detail::StateDeleter::operator()(State* s) const { delete s; }

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using State = settings_detail::State;

// A settings file is a few hundred bytes; a megabyte leaves room for a
// newer game's keys and none for a file that would exhaust memory.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;
// How long a write of the file waits for another program to let go of it.
constexpr int kWriteLockWaitMs = 6000;

bool IsRecordsStore(const std::string& path) {
  static constexpr char kHeader[] = "SQLite format 3";  // with its NUL: the first 16 bytes
  char head[sizeof kHeader] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::equal(head, head + sizeof head, kHeader);
}

State& S() {
  auto& s = Runtime::current().settings;
  if (!s) s.reset(new State);
  return *s;
}

void Warn(const std::string& message, std::vector<std::string>& warnings) {
  Debug::Warning(message);
  warnings.push_back(message);
}

void Put(PlayerSettings& s, const Settings::Key& k, float v) { s.Set(k, k.isBool ? (v != 0.f ? 1.f : 0.f) : v); }

// Numbers as the shortest text that reads back as the same float (0.1, not
// 0.100000001).
std::string Shortest(float v) { return fmt::format("{}", v); }

std::string ChoiceList(const Settings::Key& k) {
  std::string list;
  for (size_t i = 0; i < k.choices.size(); ++i)
    list += std::string(i == 0 ? "" : i + 1 == k.choices.size() ? " or " : ", ") + k.choices[i];
  return list;
}

const char* ChoiceName(const Settings::Key& k, float v) {
  const auto i = static_cast<size_t>(std::clamp(std::lround(v), 0L, static_cast<long>(k.choices.size()) - 1));
  return k.choices[i];
}

std::optional<float> ChoiceIndex(const Settings::Key& k, std::string_view name) {
  for (size_t i = 0; i < k.choices.size(); ++i)
    if (name == k.choices[i]) return static_cast<float>(i);
  return std::nullopt;
}

std::string Range(const Settings::Key& k) {
  if (k.isBool) return fmt::format("{} must be true or false", k.name);
  if (k.isChoice()) return fmt::format("{} must be {}", k.name, ChoiceList(k));
  return fmt::format("{} must be a number from {} to {}", k.name, Shortest(k.min), Shortest(k.max));
}

void Recompute() {
  State& s = S();
  s.current = s.stored;
  for (const auto& [name, v] : s.overrides)
    if (const Settings::Key* k = Settings::Find(name)) Put(s.current, *k, v);
  for (const auto& [name, v] : s.textOverrides)
    if (const Settings::TextKey* k = Settings::FindText(name)) s.current.SetText(*k, v);
}

constexpr size_t kMaxTextBytes = 256;

// The rules are the game's code, not a run's state: installed once at
// start-up by the layers that own them and read by every runtime, on any
// thread.
struct TextRules {
  std::mutex lock;
  std::map<std::string, Settings::TextRule, std::less<>> byKey;
};
TextRules& Rules() {
  static TextRules rules;
  return rules;
}

Settings::TextRule RuleFor(const Settings::TextKey& k) {
  if (k.rule) return k.rule;
  const std::string_view key = k.name;
  TextRules& r = Rules();
  const std::lock_guard hold(r.lock);
  const auto it = r.byKey.find(key);
  return it == r.byKey.end() ? nullptr : it->second;
}

// A text value as the key's rule keeps it, or why it is refused. Empty is
// always allowed: it unsets the key.
std::optional<std::string> CleanText(const Settings::TextKey& k, std::string_view value, std::string& why) {
  if (value.empty()) return std::string();
  if (const Settings::TextRule rule = RuleFor(k)) {
    std::string reason;
    auto kept = rule(value, reason);
    if (!kept) why = fmt::format("{}: {}", k.name, reason);
    return kept;
  }
  if (value.size() > kMaxTextBytes) {
    why = fmt::format("{} must be at most {} bytes", k.name, kMaxTextBytes);
    return std::nullopt;
  }
  return std::string(value);
}

Json ToJson(const PlayerSettings& p, const Json& unknown) {
  Json j = Json::object();
  for (const Settings::Key& k : Settings::Keys()) {
    if (k.isBool)
      j[k.name] = p.On(k);
    else if (k.isChoice())
      j[k.name] = ChoiceName(k, p.Get(k));
    else
      j[k.name] = std::stod(Shortest(p.Get(k)));
  }
  for (const Settings::TextKey& k : Settings::TextKeys())
    if (!p.Text(k).empty()) j[k.name] = p.Text(k);
  for (const auto& [key, value] : unknown.items()) j[key] = value;
  return j;
}

// Another program may have changed the file since this one read it (the
// settings command while a game runs, a second game): under a lock on the
// file's folder, the file is read again and only the keys this program
// changed are written over it, so no one puts back a value another has
// just changed. A key the file lacks gets this program's value; a file
// that no longer reads is replaced by this program's settings whole.
bool Write(State& s, const PlayerSettings& p, std::string& error) {
  // A holder holds the lock for one read and one write, but a write's flush
  // to disk can take seconds on a busy machine. Writing without the lock
  // after the wait would put back a value the holder has just changed.
  const FolderLock lock(s.path, kWriteLockWaitMs);
  if (lock.busy()) {
    error = "another program kept the settings folder locked for " + std::to_string(kWriteLockWaitMs / 1000) + " s";
    return false;
  }
  Json merged = Json::object();
  std::string text, why;
  JsonReadError damage;
  if (ReadFileCapped(s.path, kMaxSettingsBytes, text, why) != ReadStatus::kRead ||
      !ParseJsonBounded(text, kMaxJsonDepth, merged, damage) || !merged.is_object())
    merged = Json::object();
  const Json mine = ToJson(p, s.unknown);
  for (const auto& [key, value] : mine.items())
    if (s.changed.contains(key) || !merged.contains(key)) merged[key] = value;
  for (const Settings::TextKey& k : Settings::TextKeys())  // unset: written by leaving it out
    if (s.changed.contains(k.name) && !mine.contains(k.name)) merged.erase(k.name);
  if (!WriteFileAtomically(s.path, merged.dump(2) + "\n", error)) return false;
  ++s.writes;
  return true;
}

}  // namespace

// ---- The declared keys ----------------------------------------------------------

namespace {
// Written by the modules before any run starts, then only read: a deque,
// so a key once declared never moves.
struct Declared {
  std::mutex lock;
  std::deque<Settings::Key> keys;
  std::deque<Settings::TextKey> texts;
};
Declared& Declarations() {
  static Declared declared;
  return declared;
}
}  // namespace

const Settings::Key& Settings::Declare(Key key) {
  Declared& d = Declarations();
  const std::lock_guard hold(d.lock);
  for (const Key& k : d.keys)
    if (std::string_view(k.name) == key.name) return k;
  key.index = d.keys.size();
  return d.keys.emplace_back(std::move(key));
}

const Settings::TextKey& Settings::DeclareText(TextKey key) {
  Declared& d = Declarations();
  const std::lock_guard hold(d.lock);
  for (const TextKey& k : d.texts)
    if (std::string_view(k.name) == key.name) return k;
  key.index = d.texts.size();
  return d.texts.emplace_back(key);
}

Settings::Key Settings::Number(const char* name, const char* flag, const char* label, float min, float max, float step,
                               float byDefault, SettingShown shown) {
  return {name, flag, label, false, min, max, step, byDefault, {}, shown, 0};
}

Settings::Key Settings::OnOff(const char* name, const char* flag, const char* label, bool byDefault) {
  return {name, flag, label, true, 0.f, 1.f, 1.f, byDefault ? 1.f : 0.f, {}, SettingShown::Times, 0};
}

Settings::Key Settings::Choice(const char* name, const char* flag, const char* label, std::vector<const char*> choices,
                               size_t byDefault) {
  const auto last = static_cast<float>(choices.size() - 1);
  return {
      name, flag, label, false, 0.f, last, 1.f, static_cast<float>(byDefault), std::move(choices), SettingShown::Times,
      0};
}

const std::deque<Settings::Key>& Settings::Keys() { return Declarations().keys; }

const Settings::Key* Settings::Find(std::string_view name) {
  for (const Key& k : Keys())
    if (name == k.name) return &k;
  return nullptr;
}

const std::deque<Settings::TextKey>& Settings::TextKeys() { return Declarations().texts; }

const Settings::TextKey* Settings::FindText(std::string_view name) {
  for (const TextKey& k : TextKeys())
    if (name == k.name) return &k;
  return nullptr;
}

PlayerSettings::PlayerSettings() : texts_(Settings::TextKeys().size()) {
  for (const SettingKey& k : Settings::Keys()) numbers_.push_back(k.byDefault);
}

void PlayerSettings::Set(const SettingKey& k, float value) {
  if (k.index >= numbers_.size()) {  // declared after this was made
    const auto& keys = Settings::Keys();
    for (size_t i = numbers_.size(); i < keys.size(); ++i) numbers_.push_back(keys[i].byDefault);
  }
  numbers_[k.index] = value;
}

const std::string& PlayerSettings::Text(const TextSettingKey& k) const {
  static const std::string unset;
  return k.index < texts_.size() ? texts_[k.index] : unset;
}

void PlayerSettings::SetText(const TextSettingKey& k, std::string value) {
  if (k.index >= texts_.size()) texts_.resize(k.index + 1);
  texts_[k.index] = std::move(value);
}

bool PlayerSettings::operator==(const PlayerSettings& other) const {
  for (const SettingKey& k : Settings::Keys())
    if (Get(k) != other.Get(k)) return false;
  for (const TextSettingKey& k : Settings::TextKeys())
    if (Text(k) != other.Text(k)) return false;
  return true;
}

void Settings::SetTextRule(std::string_view name, TextRule rule) {
  TextRules& r = Rules();
  const std::lock_guard hold(r.lock);
  r.byKey[std::string(name)] = rule;
}

const PlayerSettings& Settings::current() {
  if (const PlayerSettings* own = Runtime::current().ownSettings.get()) return *own;
  return S().current;
}

void SettingsDeleter::operator()(PlayerSettings* s) const { delete s; }
const PlayerSettings& Settings::stored() { return S().stored; }
const std::string& Settings::path() { return S().path; }

std::string Settings::DefaultPath() {
  if (const char* p = std::getenv("GAZEFLIGHT_SETTINGS"); p && *p) return p;
  const std::string config = XdgDirectory("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return "gazeflight-settings.json";
  return (fs::path(config) / "gazeflight" / "settings.json").string();
}

std::string Settings::ControllerMappingsPath() {
  const std::string config = XdgDirectory("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return (fs::path(config) / "gazeflight" / "gamecontrollerdb.txt").string();
}

float Settings::Get(const PlayerSettings& s, const Key& k) { return s.Get(k); }

std::optional<std::string> Settings::Parse(std::string_view key, std::string_view text, PlayerSettings& into) {
  if (const TextKey* t = FindText(key)) {
    std::string why;
    auto kept = CleanText(*t, text, why);
    if (!kept) return why;
    into.SetText(*t, std::move(*kept));
    return std::nullopt;
  }
  const Key* k = Find(key);
  if (!k) {
    std::string known;
    for (const Key& each : Keys()) known += std::string(known.empty() ? "" : ", ") + each.name;
    for (const TextKey& each : TextKeys()) known += std::string(", ") + each.name;
    return fmt::format("unknown setting \"{}\" (the settings are {})", key, known);
  }
  if (k->isBool) {
    static const std::pair<const char*, bool> words[] = {{"true", true}, {"false", false}, {"on", true}, {"off", false},
                                                         {"yes", true},  {"no", false},    {"1", true},  {"0", false}};
    for (const auto& [word, value] : words)
      if (text == word) {
        into.Set(*k, value ? 1.f : 0.f);
        return std::nullopt;
      }
    return fmt::format("{} (got \"{}\")", Range(*k), text);
  }
  if (k->isChoice()) {
    const auto index = ChoiceIndex(*k, text);
    if (!index) return fmt::format("{} (got \"{}\")", Range(*k), text);
    into.Set(*k, *index);
    return std::nullopt;
  }
  // strtod rather than from_chars: every standard library we build with has it.
  const std::string copy(text);
  char* end = nullptr;
  const double v = copy.empty() ? NAN : std::strtod(copy.c_str(), &end);
  const bool whole =
      !copy.empty() && end == copy.c_str() + copy.size() && !std::isspace(static_cast<unsigned char>(copy[0]));
  if (!whole || !std::isfinite(v) || v < k->min || v > k->max) return fmt::format("{} (got \"{}\")", Range(*k), text);
  into.Set(*k, static_cast<float>(v));
  return std::nullopt;
}

std::vector<std::string> Settings::Open(const std::string& path, bool readOnly) {
  State& s = S();
  s.stored = PlayerSettings{};
  s.overrides.clear();
  s.textOverrides.clear();
  s.unknown = Json::object();
  s.path = readOnly ? std::string() : path;
  s.warnedSave = false;
  s.changed.clear();
  std::vector<std::string> warnings;

  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) {
    Recompute();
    Apply();
    return warnings;
  }
  std::string text, error;
  const ReadStatus read = ReadFileCapped(path, kMaxSettingsBytes, text, error);
  if (read == ReadStatus::kFailed || read == ReadStatus::kMissing) {
    Warn(fmt::format("cannot read the settings file {} ({}); using the defaults", path, error), warnings);
    s.path.clear();  // never overwrite what we could not read
    Recompute();
    Apply();
    return warnings;
  }
  // A records store named as the settings (by any path) is the player's
  // best times: neither read as settings, nor moved aside, nor written over.
  if (IsRecordsStore(path)) {
    Warn(fmt::format("the settings file {} is a records store, not settings; using the defaults", path), warnings);
    s.path.clear();
    Recompute();
    Apply();
    return warnings;
  }
  Json j;
  JsonReadError why;
  std::optional<std::string> damage;  // how it is damaged, where that says more than "damaged"
  if (read == ReadStatus::kTooLarge)
    damage = fmt::format(" (larger than {} MiB)", kMaxSettingsBytes >> 20);
  else if (!ParseJsonBounded(text, kMaxJsonDepth, j, why))
    damage = why.tooDeep ? " (" + why.message + ")" : std::string();
  else if (!j.is_object())
    damage = std::string();
  if (damage) {
    if (readOnly)
      Warn(fmt::format("the settings file {} is damaged{}; the game will move it aside and use the defaults", path,
                       *damage),
           warnings);
    else if (const auto moved = MoveAside(path, {}, error))
      Warn(fmt::format("the settings file {} is damaged{}; moved it to {} and using the defaults", path, *damage,
                       *moved),
           warnings);
    else
      Warn(fmt::format("the settings file {} is damaged{} and cannot be moved aside ({}); using the defaults", path,
                       *damage, error),
           warnings);
    Recompute();
    Apply();
    return warnings;
  }
  for (const auto& [key, value] : j.items()) {
    if (const TextKey* t = FindText(key)) {
      std::string why;
      std::optional<std::string> kept;
      if (value.is_string()) kept = CleanText(*t, value.get<std::string>(), why);
      if (!kept) {
        Warn(fmt::format("{}: {} (found {}); leaving it unset", path,
                         why.empty() ? t->name + std::string(" must be text") : why, value.dump()),
             warnings);
        continue;
      }
      s.stored.SetText(*t, std::move(*kept));
      continue;
    }
    const Key* k = Find(key);
    if (!k) {
      s.unknown[key] = value;  // a newer game's setting: kept for it
      continue;
    }
    std::optional<float> choice;
    if (k->isChoice() && value.is_string()) choice = ChoiceIndex(*k, value.get<std::string>());
    const bool ok = k->isBool ? value.is_boolean()
                    : k->isChoice()
                        ? choice.has_value()
                        : value.is_number() && value.get<double>() >= k->min && value.get<double>() <= k->max;
    if (!ok) {
      Warn(fmt::format("{}: {} (found {}); using {}", path, Range(*k), value.dump(), Format(*k, Get(s.stored, *k))),
           warnings);
      continue;
    }
    Put(s.stored, *k, k->isBool ? (value.get<bool>() ? 1.f : 0.f) : choice ? *choice : value.get<float>());
  }
  Recompute();
  Apply();
  return warnings;
}

void Settings::OpenInMemory() {
  State& s = S();
  s.stored = PlayerSettings{};
  s.overrides.clear();
  s.textOverrides.clear();
  s.unknown = Json::object();
  s.path.clear();
  Recompute();
  Apply();
}

std::optional<std::string> Settings::Override(std::string_view key, std::string_view text) {
  PlayerSettings parsed;
  if (auto why = Parse(key, text, parsed)) return why;
  if (const TextKey* t = FindText(key)) {
    S().textOverrides[t->name] = parsed.Text(*t);
    Recompute();
    return std::nullopt;
  }
  const Key& k = *Find(key);
  S().overrides[k.name] = Get(parsed, k);
  Recompute();
  Apply();
  return std::nullopt;
}

bool Settings::Change(std::string_view key, float value) {
  const Key* k = Find(key);
  if (!k) return false;
  State& s = S();
  if (k->isBool) {
    value = value != 0.f ? 1.f : 0.f;
  } else {
    if (std::isnan(value)) value = k->min;
    value = std::clamp(value, k->min, k->max);
    // Steps from the bottom of the range, so repeated presses never drift,
    // counted in the decimals the range is written in: nine steps of 0.1f
    // summed in float are 0.90000004, which the file would then keep.
    const double min = std::stod(Shortest(k->min)), step = std::stod(Shortest(k->step));
    const double steps = std::round((static_cast<double>(value) - min) / step);
    value = std::min(k->max, static_cast<float>(min + steps * step));
  }
  if (PlayerSettings* own = Runtime::current().ownSettings.get()) {
    Put(*own, *k, value);
    Trace::Emit("setting", "\"key\":" + Trace::Quote(k->name) + ",\"value\":" + ValueText(*k, value));
    return true;
  }
  Put(s.stored, *k, value);
  s.changed.insert(k->name);
  s.overrides.erase(k->name);  // chosen now, in the game: it outlives the flag
  Recompute();
  Apply();
  Trace::Emit("setting", "\"key\":" + Trace::Quote(k->name) + ",\"value\":" + ValueText(*k, value));
  if (s.path.empty()) return true;
  std::string error;
  if (!Write(s, s.stored, error) && !s.warnedSave) {
    s.warnedSave = true;  // once: the panel may be pressed many times
    Debug::Warning(fmt::format("cannot save the settings to {} ({}); they last until the game ends", s.path, error));
  }
  return true;
}

std::optional<std::string> Settings::ChangeText(std::string_view key, std::string_view value) {
  const TextKey* k = FindText(key);
  if (!k) return fmt::format("unknown setting \"{}\"", key);
  State& s = S();
  std::string why;
  auto kept = CleanText(*k, value, why);
  if (!kept) return why;
  s.stored.SetText(*k, std::move(*kept));
  s.changed.insert(k->name);
  s.textOverrides.erase(k->name);
  Recompute();
  Trace::Emit("setting", "\"key\":" + Trace::Quote(k->name) + ",\"value\":" + Trace::Quote(s.stored.Text(*k)));
  if (s.path.empty()) return std::nullopt;
  std::string error;
  if (!Write(s, s.stored, error) && !s.warnedSave) {
    s.warnedSave = true;
    Debug::Warning(fmt::format("cannot save the settings to {} ({}); they last until the game ends", s.path, error));
  }
  return std::nullopt;
}

bool Settings::Save(const PlayerSettings& p, std::string& error) {
  State& s = S();
  if (s.path.empty()) {
    error = "no settings file";
    return false;
  }
  // What differs from what was read is this program's change.
  const Json before = ToJson(s.stored, Json::object()), after = ToJson(p, Json::object());
  for (const auto& [key, value] : after.items())
    if (!before.contains(key) || before[key] != value) s.changed.insert(key);
  for (const auto& [key, value] : before.items())
    if (!after.contains(key)) s.changed.insert(key);
  if (!Write(s, p, error)) return false;
  s.stored = p;
  Recompute();
  Apply();
  return true;
}

uint64_t Settings::writes() { return S().writes; }

std::string Settings::StoredJson() { return ToJson(S().stored, Json::object()).dump(); }

std::string Settings::ValueText(const Key& k, float value) {
  if (k.isBool) return value != 0.f ? "true" : "false";
  if (k.isChoice()) return Trace::Quote(ChoiceName(k, value));
  return Shortest(value);
}

std::string Settings::Format(const Key& k, float value) {
  if (k.isBool) return value != 0.f ? "On" : "Off";
  if (k.isChoice()) {
    std::string name = ChoiceName(k, value);
    if (std::isdigit(static_cast<unsigned char>(name[0]))) return name + "\u00b0";
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  }
  switch (k.shown) {
    case SettingShown::Megapixels: return fmt::format("{:.1f} Mpx", value);
    case SettingShown::Percent: return fmt::format("{}%", static_cast<int>(std::lround(value * 100.f)));
    case SettingShown::Degrees: return fmt::format("{}\u00b0", static_cast<int>(std::lround(value)));
    case SettingShown::Seconds: return fmt::format("{:.2f} s", value);
    case SettingShown::Times: break;
  }
  return fmt::format("{:.2f}x", value);
}

void Settings::Apply() {
  const PlayerSettings& c = S().current;
  Audio::SetPlayerVolume(c.Get(EngineSettings::Volume()), c.Get(EngineSettings::EffectsVolume()));
}

}  // namespace gf
