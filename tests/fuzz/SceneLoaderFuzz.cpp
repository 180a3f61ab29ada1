// Scene files under hostile bytes. Whatever the input, the loader either
// builds a whole scene or refuses it with one message that names the file;
// it never crashes, hangs or throws. A scene it accepts is then played for a
// few hundred frames (the autopilot starts level 1, pauses, resumes, steps
// back), so a field a component needs but the loader let through (a null
// reference, a reference to the wrong object) is found as a crash.
//
// Under libFuzzer a mutator of its own changes the scene's structure as a
// person editing it would (a field nulled, left out or pointed at another
// object, a number made extreme, an element dropped or doubled), falling
// back to libFuzzer's byte mutations for inputs that are not JSON. A scene it accepts can be written out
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
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "app/Autopilot.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "gaze/HeadsetDevice.h"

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

// Plays the scene the way a player's first seconds would. Frames are few
// enough to keep a few hundred runs a second under the sanitizers.
void Play(std::unique_ptr<gf::Scene> scene) {
  using namespace gf;
  SceneManager::Adopt(std::move(scene));
  Autopilot::instance().Restart();
  constexpr double kFrame = 1.0 / 90.0;
  for (int frame = 0; frame < 400; ++frame) {
    if (frame == 1)
      if (GameManager* gm = GameManager::Find()) gm->StartLevel(1);
    if (frame == 300 || frame == 320) Input::PressKey("p");
    if (frame == 301 || frame == 321) Input::ReleaseKey("p");
    if (frame == 350) HeadsetDevice::PressBack();
    Autopilot::instance().Step(Time::NextFrameTime(kFrame));
    Engine::Frame(kFrame);
  }
  SceneManager::Unload();
}

#ifdef GF_LIBFUZZER
// Every value of the tree with a way to replace or remove it.
struct Slot {
  Json* parent;
  bool inArray;     // an array element, else an object member
  std::string key;  // the member's name: "" is a name too
  size_t index;     // the element's place
};

void Slots(Json& j, std::vector<Slot>& out, std::vector<std::string>& paths, const std::string& path) {
  if (j.is_object()) {
    if (auto n = j.find("name"); n != j.end() && n->is_string())
      paths.push_back("@" + path + "/" + n->get<std::string>());
    const std::string here =
        j.contains("name") && j["name"].is_string() ? path + "/" + j["name"].get<std::string>() : path;
    for (auto it = j.begin(); it != j.end(); ++it) {
      out.push_back({&j, false, it.key(), 0});
      Slots(it.value(), out, paths, it.key() == "children" ? here : path);
    }
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      out.push_back({&j, true, {}, i});
      Slots(j[i], out, paths, path);
    }
  }
}
#endif

}  // namespace

#ifdef GF_LIBFUZZER
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::mt19937 rng(seed);
  Json root = Json::parse(data, data + size, nullptr, false);
  if (root.is_discarded() || rng() % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::vector<Slot> slots;
  std::vector<std::string> paths;
  Slots(root, slots, paths, "");
  if (slots.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  {  // one change a call: the slots point into the tree it changes
    const Slot s = slots[rng() % slots.size()];
    Json& value = s.inArray ? (*s.parent)[s.index] : (*s.parent)[s.key];
    switch (rng() % 7) {
      case 0: value = nullptr; break;
      case 1:  // left out
        if (s.inArray)
          s.parent->erase(s.index);
        else
          s.parent->erase(s.key);
        break;
      case 2:
        if (!paths.empty()) value = paths[rng() % paths.size()];
        break;
      case 3: {
        static const double extremes[] = {0, -1, 1e30, -1e30, 1e-30, 3.4e38, 2147483648.0, -0.0, 7};
        value = extremes[rng() % std::size(extremes)];
        break;
      }
      case 4:
        if (value.is_boolean())
          value = !value.get<bool>();
        else if (value.is_number())
          value = -value.get<double>();
        else
          value = Json::array();
        break;
      case 5:
        if (value.is_array() && !value.empty()) value.push_back(value[rng() % value.size()]);
        break;
      default:
        if (value.is_array() && !value.empty()) value.erase(rng() % value.size());
        break;
    }
  }
  const std::string out = root.dump();
  if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gf::DeclareGameModules();  // the game's scenes use every module's types
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  // One runtime for every input: building one synthesizes every sound,
  // which would cost more than the rest of a run. Records stay in memory.
  static const auto runtime = gf::MakeGameRuntime(1);
  gf::Prefs::OpenInMemory();
  gf::GameManager::gameState() = 0;
  gf::Time::Reset();
  auto scene = gf::SceneLoader::LoadText(text, "fuzz.json", error);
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
  Play(std::move(scene));
  return 0;
}
