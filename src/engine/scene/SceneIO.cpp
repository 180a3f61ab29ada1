/*
 * Converts the JSON values of a scene file into engine types and reports the first thing that does
 * not fit. Each Read function takes a value and the JSON pointer to it, checks the value, and
 * either writes the result or calls Fail. Fail sets ok_ to false, and the later stages test that
 * flag before going on. References to other objects are bound in Resolve, which needs the finished
 * table of paths and runs the queued validations last.
 */
#include "engine/scene/SceneIO.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gf {

namespace sceneio {

// Escapes a key as JSON Pointer requires: "a/b~c" under "/x" becomes "/x/a~1b~0c". Working
// character by character keeps the "~" of an escape from being escaped again.
std::string Child(std::string_view pointer, std::string_view key) {
  std::string out(pointer);
  out += '/';
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

std::string Child(std::string_view pointer, size_t index) { return std::string(pointer) + '/' + std::to_string(index); }

std::string Describe(const Json& value) {
  // Bytes that are not valid UTF-8 are replaced; by default dump would throw, here in the middle
  // of building an error message.
  std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  constexpr size_t kMax = 48;
  // Longer text keeps its first 45 bytes plus the dots, 48 in all.
  if (s.size() > kMax) s = s.substr(0, kMax - 3) + "...";
  return s;
}

std::string TypeName(const std::type_info& type) {
  int status = 0;
  // The demangled name is allocated with malloc and must be freed here; free accepts the null
  // returned on failure, when the raw name is used instead.
  char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && raw) ? raw : type.name();
  std::free(raw);
  if (name.rfind("gf::", 0) == 0) name.erase(0, 4);
  return name;
}

// NaN and the infinities become null, since JSON has no number for them.
Json FloatJson(float v) {
  // fmt gives the shortest text that reads back as this float; storing that
  // as a double keeps dumps free of float-to-double noise (0.1, not
  // 0.10000000149011612).
  if (!std::isfinite(v)) return Json(nullptr);
  return Json(std::strtod(fmt::format("{}", v).c_str(), nullptr));
}

}  // namespace sceneio

using sceneio::Describe;

// Only the first failure is kept, because later ones are often just its consequences. An empty
// pointer, the document's root, is shown as "/".
void SceneReader::Fail(const std::string& pointer, const std::string& what) {
  if (!ok_) return;
  ok_ = false;
  error_ = file_ + ": " + (pointer.empty() ? std::string("/") : pointer) + ": " + what;
}

// Run this once the type's fields have been visited: a key found in neither `reserved` nor seen_
// is an error. Reserved keys pass but are not listed as known.
void SceneReader::CheckUnknown(std::initializer_list<std::string_view> reserved) {
  if (!ok_ || !obj_) return;
  for (auto it = obj_->begin(); it != obj_->end(); ++it) {
    const std::string& key = it.key();
    if (std::find(reserved.begin(), reserved.end(), key) != reserved.end()) continue;
    if (std::find(seen_.begin(), seen_.end(), key) != seen_.end()) continue;
    std::string known;
    for (std::string_view s : seen_) {
      if (!known.empty()) known += ", ";
      known += s;
    }
    Fail(sceneio::Child(ptr_, key),
         "unknown field" + (known.empty() ? std::string(" (this type has no fields)") : " (known: " + known + ")"));
    return;
  }
}

void SceneReader::ReadBool(const Json& j, bool& out, const std::string& ptr) {
  if (!j.is_boolean()) return Fail(ptr, "expected true or false, got " + Describe(j));
  out = j.get<bool>();
}

bool SceneReader::ReadInteger(const Json& j, long long lo, long long hi, long long& out, const std::string& ptr) {
  long long v = 0;
  // Tested first because is_number_integer is also true for unsigned values. Comparing before the
  // cast keeps a number beyond long long from wrapping to a negative one.
  if (j.is_number_unsigned()) {
    const auto u = j.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(hi)) {
      Fail(ptr, fmt::format("expected an integer from {} to {}, got {}", lo, hi, Describe(j)));
      return false;
    }
    v = static_cast<long long>(u);
  } else if (j.is_number_integer()) {
    v = j.get<long long>();
  } else if (j.is_number_float() && std::floor(j.get<double>()) == j.get<double>() &&
             std::fabs(j.get<double>()) < 9.0e15) {
    // The limit of 9.0e15 lies just under 2^53, up to which a double holds every integer exactly.
    // 3.5 and 1e16 both end in the error below.
    v = static_cast<long long>(j.get<double>());  // 3.0 is as good as 3
  } else {
    Fail(ptr, "expected an integer, got " + Describe(j));
    return false;
  }
  if (v < lo || v > hi) {
    Fail(ptr, fmt::format("expected an integer from {} to {}, got {}", lo, hi, Describe(j)));
    return false;
  }
  out = v;
  return true;
}

bool SceneReader::ReadNumber(const Json& j, double& out, const std::string& ptr) {
  if (!j.is_number()) {
    Fail(ptr, "expected a number, got " + Describe(j));
    return false;
  }
  out = j.get<double>();
  return true;
}

void SceneReader::ReadString(const Json& j, std::string& out, const std::string& ptr) {
  if (!j.is_string()) return Fail(ptr, "expected a string, got " + Describe(j));
  out = j.get<std::string>();
}

// Callers must keep `n` at 4 or less, the size of the buffer below.
void SceneReader::ReadFloats(const Json& j, float* out, int n, const std::string& ptr) {
  if (!j.is_array() || j.size() != static_cast<size_t>(n) ||
      !std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); })) {
    return Fail(ptr, fmt::format("expected an array of {} numbers, got {}", n, Describe(j)));
  }
  float checked[4];  // `out` changes only once every number fits
  for (int i = 0; i < n; ++i) {
    const double v = j[static_cast<size_t>(i)].get<double>();
    // JSON numbers are doubles, so 1e39 is valid there but too large for a float. The error points
    // at the element, not the whole array.
    if (std::fabs(v) > std::numeric_limits<float>::max())
      return Fail(sceneio::Child(ptr, static_cast<size_t>(i)),
                  "expected a number in the range of a float, got " + Describe(j[static_cast<size_t>(i)]));
    checked[i] = static_cast<float>(v);
  }
  std::copy(checked, checked + n, out);
}

void SceneReader::ReadQuat(const Json& j, Quat& out, const std::string& ptr) {
  // ReadFloats would also refuse a wrong size, but this message says that Euler angles are
  // expected.
  if (!j.is_array() || j.size() != 3) {
    return Fail(ptr, "expected Euler angles in degrees [x, y, z], got " + Describe(j));
  }
  Vec3 e(0.f);
  // Writes all three components through the address of x, which relies on Vec3 storing them side
  // by side.
  ReadFloats(j, &e.x, 3, ptr);
  if (ok_) out = math::Euler(e);
}

void SceneReader::ReadCurve(const Json& j, Curve& out, const std::string& ptr) {
  if (!j.is_array()) return Fail(ptr, "expected an array of curve keys, got " + Describe(j));
  // Collected apart from `out`, so a curve that fails halfway leaves the old keys in place.
  std::vector<CurveKey> keys;
  for (size_t i = 0; i < j.size() && ok_; ++i) {
    const Json& k = j[i];
    const std::string kp = sceneio::Child(ptr, i);
    CurveKey key;
    if (k.is_array()) {
      if (k.size() != 2 && k.size() != 4) {
        Fail(kp, "expected a key [time, value] or [time, value, inSlope, outSlope], got " + Describe(k));
        break;
      }
      // A key of two numbers keeps both slopes at 0: [1, 5] becomes time 1, value 5, slopes 0 and
      // 0.
      float v[4] = {0, 0, 0, 0};
      ReadFloats(k, v, static_cast<int>(k.size()), kp);
      key = {v[0], v[1], v[2], v[3]};
    } else if (k.is_object()) {
      if (!k.contains("time") || !k.contains("value")) {
        Fail(kp, "expected a key with \"time\" and \"value\", got " + Describe(k));
        break;
      }
      Visit(k, kp, [&](SceneReader& r) {
        r("time", key.time);
        r("value", key.value);
        r("inSlope", key.inSlope);
        r("outSlope", key.outSlope);
      });
    } else {
      Fail(kp, "expected a curve key, got " + Describe(k));
      break;
    }
    // Equal times are allowed, which makes a step possible; only going back fails, as 0.5 after 1
    // does.
    if (ok_ && !keys.empty() && key.time < keys.back().time) {
      Fail(sceneio::Child(kp, size_t{0}),
           fmt::format("curve keys must be in time order, got {} after {}", key.time, keys.back().time));
    }
    keys.push_back(key);
  }
  if (ok_) out.keys = std::move(keys);
}

void SceneReader::ReadClip(const Json& j, const AudioClip*& out, const std::string& ptr) {
  if (j.is_null()) {
    out = nullptr;
    return;
  }
  // A value that is not a string becomes an empty one and fails the prefix test, so both mistakes
  // share one message. "clip:jump" looks up "jump".
  const std::string s = j.is_string() ? j.get<std::string>() : std::string();
  if (s.rfind("clip:", 0) != 0) return Fail(ptr, "expected a clip \"clip:NAME\" or null, got " + Describe(j));
  const AudioClip* clip = AudioClips::Get(s.substr(5));
  if (!clip) {
    std::string known;
    for (const std::string& n : AudioClips::Names()) known += (known.empty() ? "" : ", ") + n;
    return Fail(ptr, "unknown clip " + Describe(j) + " (known: " + known + ")");
  }
  out = clip;
}

// Works like ReadClip: null clears the pointer, and an unknown name leaves `out` as it was.
void SceneReader::ReadSprite(const Json& j, const Sprite*& out, const std::string& ptr) {
  if (j.is_null()) {
    out = nullptr;
    return;
  }
  const std::string s = j.is_string() ? j.get<std::string>() : std::string();
  if (s.rfind("sprite:", 0) != 0) return Fail(ptr, "expected a sprite \"sprite:NAME\" or null, got " + Describe(j));
  const Sprite* sprite = Sprite::Get(s.substr(7));
  if (!sprite) return Fail(ptr, "unknown sprite " + Describe(j));
  out = sprite;
}

// "@/Ship/Gem" gives "/Ship/Gem". Null succeeds with an empty path, which callers must take as no
// reference; a bare "@/" is refused.
bool SceneReader::ReadPath(const Json& j, std::string& path, const std::string& ptr, const std::string& what) {
  if (j.is_null()) {
    path.clear();
    return true;
  }
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() > 2 && s[0] == '@' && s[1] == '/') {
      path = s.substr(1);
      return true;
    }
  }
  Fail(ptr, "expected a reference \"@/Path\" to " + what + ", or null, got " + Describe(j));
  return false;
}

bool SceneReader::Resolve(const std::unordered_map<std::string, GameObject*>& paths) {
  if (!ok_) return false;
  // All references are bound before any validation runs, so a check can rely on the objects its
  // component points to.
  for (Fixup& f : fixups_) {
    auto it = paths.find(f.path);
    if (it == paths.end()) {
      Fail(f.pointer, "no object at \"" + f.path + "\"");
      return false;
    }
    std::string why;
    // `bind` may refuse the object it is given and explains itself through `why`.
    if (!f.bind(*it->second, why)) {
      Fail(f.pointer, why);
      return false;
    }
  }
  fixups_.clear();
  for (Validation& v : validations_) {
    std::string why;
    if (!v.check(why)) {
      Fail(v.pointer, why.empty() ? std::string("invalid values") : why);
      return false;
    }
  }
  validations_.clear();
  return true;
}

}  // namespace gf
