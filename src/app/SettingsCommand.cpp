#include "app/SettingsCommand.h"

#include <fmt/format.h>

#include "engine/prefs/Settings.h"

namespace gf {

int RunSettings(const SettingsOptions& options, std::ostream& out, std::ostream& err) {
  const std::string path = options.path.empty() ? Settings::DefaultPath() : options.path;
  if (!options.set) {
    Settings::Open(path, /*readOnly=*/true);  // prints its own warnings
    if (options.json) {
      out << Settings::StoredJson() << "\n";
      return kExitOk;
    }
    out << fmt::format("{:<18}{:<8}{}\n", "Setting", "Value", "Range");
    for (const Settings::Key& k : Settings::Keys()) {
      const float v = Settings::Get(Settings::stored(), k);
      std::string value = Settings::ValueText(k, v);
      if (k.isChoice()) value = value.substr(1, value.size() - 2);  // unquoted in the table
      std::string range = k.isBool ? "true or false" : fmt::format("{} to {}", k.min, k.max);
      if (k.isChoice()) {
        range.clear();
        for (const char* c : k.choices) range += std::string(range.empty() ? "" : "|") + c;
      }
      out << fmt::format("{:<18}{:<8}{}\n", k.name, value, range);
    }
    for (const Settings::TextKey& k : Settings::TextKeys()) {
      const std::string& value = Settings::stored().*k.text;
      out << fmt::format("{:<18}{:<8}{}\n", k.name, value.empty() ? "(none)" : value, k.what);
    }
    out << "File: " << path << "\n";
    return kExitOk;
  }

  // Checked before the file is touched, so a typo changes nothing.
  PlayerSettings next;
  if (auto why = Settings::Parse(options.key, options.value, next)) {
    err << "gazeflight: " << *why << "\n";
    return kExitUsage;
  }
  Settings::Open(path);
  next = Settings::stored();
  Settings::Parse(options.key, options.value, next);
  std::string error;
  if (!Settings::Save(next, error)) {
    err << "gazeflight: cannot save the settings to " << path << ": " << error << "\n";
    return kExitWriteError;
  }
  return kExitOk;
}

}  // namespace gf
