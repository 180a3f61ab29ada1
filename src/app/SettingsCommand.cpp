#include "app/SettingsCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/Runtime.h"
#include "engine/prefs/Settings.h"

namespace gf {

int RunSettings(const SettingsOptions& options, std::ostream& out, std::ostream& err) {
  Runtime runtime;  // the command's own state, dropped when it is done
  const std::string path = options.path.empty() ? Settings::DefaultPath() : options.path;
  if (!options.set) {
    Settings::Open(path, /*readOnly=*/true);  // prints its own warnings
    if (options.json) {
      out << Settings::StoredJson() << "\n";
      return kExitOk;
    }
    // Rows first, then columns as wide as their widest cell: a long server
    // address or player name must not run into the next column.
    std::vector<std::array<std::string, 3>> rows = {{"Setting", "Value", "Range"}};
    for (const Settings::Key& k : Settings::Keys()) {
      const float v = Settings::Get(Settings::stored(), k);
      std::string value = Settings::ValueText(k, v);
      if (k.isChoice()) value = value.substr(1, value.size() - 2);  // unquoted in the table
      std::string range = k.isBool ? "true or false" : fmt::format("{} to {}", k.min, k.max);
      if (k.isChoice()) {
        range.clear();
        for (const char* c : k.choices) range += std::string(range.empty() ? "" : "|") + c;
      }
      rows.push_back({k.name, value, range});
    }
    for (const Settings::TextKey& k : Settings::TextKeys()) {
      const std::string& value = Settings::stored().Text(k);
      rows.push_back({k.name, value.empty() ? "(none)" : value, k.what});
    }
    auto columns = [](const std::string& text) {  // characters, not UTF-8 bytes
      return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    size_t width[2] = {16, 6};  // the table as it always was, while everything fits
    for (const auto& row : rows)
      for (size_t c = 0; c < 2; ++c) width[c] = std::max(width[c], columns(row[c]));
    for (const auto& row : rows)
      out << row[0] << std::string(width[0] + 2 - columns(row[0]), ' ') << row[1]
          << std::string(width[1] + 2 - columns(row[1]), ' ') << row[2] << "\n";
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
