// Scene files under hostile bytes. Whatever the input, the loader either
// builds a whole scene or refuses it with one message that names the file;
// it never crashes, hangs or throws. A scene it accepts can be written out
// and read back to the same scene, so a file the game saves (or a person
// edits from a dump) never turns into one the game refuses. "The same" is
// exact for every value but rotations: those are kept as quaternions and
// written as Euler angles, so the angles may come back as another spelling
// (-0 for 0, 330 for -30) of the same rotation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/GameRuntime.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "SceneLoaderFuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

using Json = nlohmann::ordered_json;

bool SameRotation(const Json& a, const Json& b) {
  auto quat = [](const Json& j) { return gf::math::Euler(j[0].get<float>(), j[1].get<float>(), j[2].get<float>()); };
  auto triple = [](const Json& j) {
    return j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_number() && j[2].is_number();
  };
  if (!triple(a) || !triple(b)) return a == b;
  const gf::Quat p = quat(a), q = quat(b);
  return std::abs(p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w) > 1.f - 1e-5f;
}

bool Same(const Json& a, const Json& b, const std::string& key = {}) {
  if (key == "rotation") return SameRotation(a, b);
  if (a.type() != b.type() || a.size() != b.size()) return a == b;
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!Same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !Same(ia.value(), ib.value(), ia.key())) return false;
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gf::RegisterGameComponents();  // the game's scenes use every module's types
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto scene = gf::SceneLoader::LoadText(text, "fuzz.json", error);
  if (!scene) {
    if (error.rfind("fuzz.json: ", 0) != 0) Fail("a refused scene must say which file is at fault", error);
    return 0;
  }

  const std::string dumped = gf::SceneLoader::Dump(*scene);
  std::string again;
  const auto reloaded = gf::SceneLoader::LoadText(dumped, "dump.json", again);
  if (!reloaded) Fail("a scene that loaded cannot be loaded again from its own dump", again + "\n" + dumped);
  if (!Same(gf::SceneLoader::Write(*reloaded), gf::SceneLoader::Write(*scene)))
    Fail("a dumped scene reads back differently", dumped);
  return 0;
}
