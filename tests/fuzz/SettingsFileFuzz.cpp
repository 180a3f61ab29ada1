// The settings file under hostile bytes. Whatever the file holds, opening it
// gives settings within their ranges (or the defaults), a report never
// changes the file, and a change saved over it leaves one JSON object that
// holds the change and reads back to the same settings: a file is never
// half-written or lost, only moved aside when it does not read.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/Runtime.h"
#include "engine/prefs/Settings.h"
#include "game/GameRuntime.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "SettingsFileFuzz: %s\n", what);
  std::abort();
}

const fs::path& Folder() {
  // Never destroyed, so the removal at exit still has its name.
  static const fs::path& folder = *new fs::path([] {
    std::string tmpl = (fs::temp_directory_path() / "gf-settings-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) Fail("no scratch folder");
    // Gone at a normal end; a failure aborts, which keeps it to look at.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return tmpl;
  }());
  return folder;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void CheckInRange(const gf::PlayerSettings& s) {
  for (const gf::Settings::Key& k : gf::Settings::Keys()) {
    const float v = gf::Settings::Get(s, k);
    if (!(std::isfinite(v) && v >= k.min && v <= k.max)) Fail("a setting outside its range reached the game");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One runtime for every input, holding the program's every setting.
  static const auto runtime = [] {
    gf::DeclareGameModules();
    return std::make_unique<gf::Runtime>();
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const fs::path file = Folder() / "settings.json";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Folder(), ec)) fs::remove(e.path(), ec);
  std::ofstream(file, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));

  gf::Settings::Open(file.string(), /*readOnly=*/true);
  CheckInRange(gf::Settings::current());
  if (Read(file) != input) Fail("a report changed the file");

  gf::Settings::Open(file.string());
  CheckInRange(gf::Settings::current());
  const gf::PlayerSettings opened = gf::Settings::current();
  if (!gf::Settings::Change("volume", 0.5f)) Fail("volume is no setting");
  const std::string saved = Read(file);
  if (input.size() >= 16 && input.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0) {
    if (saved != input) Fail("a records store named as the settings was written");
  } else {
    const auto j = nlohmann::ordered_json::parse(saved, nullptr, false);
    if (!j.is_object() || j.value("volume", -1.0) != 0.5) Fail("the saved file does not hold the change");
    gf::Settings::Open(file.string());
    gf::PlayerSettings expected = opened;
    expected.Set(*gf::Settings::Find("volume"), 0.5f);
    if (!(gf::Settings::current() == expected)) Fail("the saved file does not read back to the same settings");
  }
  gf::Settings::OpenInMemory();
  return 0;
}
