// SceneIO: reading a component's fields from a scene file and writing them
// back, through the `Fields` visitor its field declarations make
// (engine/Fields.h).
//
// Use, in the module's registration call (see Registry.h):
//   Registry::Register<CameraController>("CameraController");
// and in the class:
//   GF_FIELDS_BEGIN;
//   GF_FIELD(float, thrust) = 0.f;
//   GF_FIELD(Transform*, target) = nullptr;
//   GF_FIELDS_END;
//   bool Validate(std::string& error);  // optional, see below
//
// Field types and their JSON:
//   bool, integers, enums (as their number), float, double   JSON bool / number
//   std::string                                               string
//   Vec2, Vec3, Vec4/Color                                    [x, y(, z(, w))]
//   Quat                                                      Euler degrees [x, y, z]
//   Curve                                                     [[time, value, inSlope, outSlope], ...]
//                                                             (or [time, value], or {"time":..})
//   const AudioClip*                                          "clip:NAME"
//   const Sprite*                                             "sprite:NAME"
//   GameObject*, Transform*, T* (T a Component)               "@/Path/To/Object" (T: its GetComponent<T>())
//   std::vector<X> of any of these                            [ ... ]
//   a struct with its own Fields (not a component)            { ... }
//   null for any pointer                                      no reference
// References are resolved after every object of the scene exists, by the
// field's static type. A field absent from the file keeps the constructor's
// value. A reference the component dereferences without looking is declared
// GF_REQUIRED(Transform*, target): absent or null (or, for a list, any null
// element) fails the load with `FILE: POINTER: expected a reference to ...
// (required), got null`, so the game never starts with a hole in it.
//
// Validation: a component with `bool Validate(std::string& error)` is asked
// after the whole scene is built and its references are bound; returning
// false fails the load with `FILE: /objects/N/components/M: error`. Name the
// field in the message ("collisionRadius must be greater than
// warningRadius").
//
// Errors: the reader keeps the first error it meets, as
// `FILE: /json/pointer: what was expected, got VALUE`, and ignores every
// field after it. It never throws and never touches the running scene.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Curve.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/audio/Audio.h"
#include "engine/render/Render.h"
#include "engine/scene/Registry.h"

namespace gf {

namespace sceneio {
using Json = nlohmann::ordered_json;

// "/objects/0" + "thrust" -> "/objects/0/thrust", escaping '~' and '/'.
std::string Child(std::string_view pointer, std::string_view key);
std::string Child(std::string_view pointer, size_t index);
// A short rendering of a JSON value for messages: `"fast"`, `3`, `[1,2]`.
std::string Describe(const Json& value);
// The readable name of a C++ type, without the engine's namespace.
std::string TypeName(const std::type_info& type);
// Shortest decimal that reads back as the same float, as a JSON number.
Json FloatJson(float v);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
concept HasValidate = requires(T& t, std::string& e) {
  { t.Validate(e) } -> std::convertible_to<bool>;
};
}  // namespace sceneio

class SceneReader {
 public:
  using Json = sceneio::Json;

  explicit SceneReader(std::string file) : file_(std::move(file)) {}

  // One field of the object being read. Absent: the field keeps its value.
  template <class T>
  void operator()(const char* name, T& field) {
    if (!ok_) return;
    seen_.push_back(name);
    if (!obj_) return;
    auto it = obj_->find(name);
    if (it == obj_->end()) return;
    Read(*it, field, sceneio::Child(ptr_, name));
  }

  // A reference the component cannot do without (kRequired).
  template <class T>
  void operator()(const char* name, T& field, Required) {
    if (!ok_ || !obj_) return (*this)(name, field);
    const std::string ptr = sceneio::Child(ptr_, name);
    auto it = obj_->find(name);
    if constexpr (sceneio::IsVector<T>::value) {
      static_assert(std::is_pointer_v<typename T::value_type>, "only references can be required");
      const std::string wanted = "a list of " + Wanted<typename T::value_type>();
      if (it == obj_->end() || it->is_null())
        return Fail(ptr, "expected " + wanted + ", got " + (it == obj_->end() ? "nothing" : "null"));
      if (it->is_array()) {
        for (size_t i = 0; i < it->size(); ++i)
          if ((*it)[i].is_null())
            return Fail(sceneio::Child(ptr, i), "expected " + Wanted<typename T::value_type>() + ", got null");
      }
    } else {
      static_assert(std::is_pointer_v<T>, "only references can be required");
      if (it == obj_->end() || it->is_null())
        return Fail(ptr, "expected " + Wanted<T>() + ", got " + (it == obj_->end() ? "nothing" : "null"));
    }
    (*this)(name, field);
  }

  // Reads the members of the JSON object `obj` at `pointer` with `body`
  // (which calls operator() per field); any member that `body` did not ask
  // for, except those in `reserved`, is an unknown field.
  template <class F>
  void Visit(const Json& obj, const std::string& pointer, F&& body,
             std::initializer_list<std::string_view> reserved = {}) {
    if (!ok_) return;
    if (!obj.is_object()) {
      Fail(pointer, "expected an object, got " + sceneio::Describe(obj));
      return;
    }
    const Json* savedObj = obj_;
    std::string savedPtr = std::move(ptr_);
    std::vector<std::string_view> savedSeen = std::move(seen_);
    obj_ = &obj;
    ptr_ = pointer;
    seen_.clear();
    body(*this);
    CheckUnknown(reserved);
    obj_ = savedObj;
    ptr_ = std::move(savedPtr);
    seen_ = std::move(savedSeen);
  }

  // Second pass: binds every recorded reference against `paths` (object
  // path -> object), then runs the components' Validate. False on the
  // first failure.
  bool Resolve(const std::unordered_map<std::string, GameObject*>& paths);

  // Component validation, run by Resolve after the references are bound.
  void AddValidation(std::string pointer, std::function<bool(std::string&)> check) {
    validations_.push_back({std::move(pointer), std::move(check)});
  }
  // The JSON pointer of the object being read (a component while its
  // Fields runs).
  const std::string& pointer() const { return ptr_; }

  void Fail(const std::string& pointer, const std::string& what);
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& file() const { return file_; }

 private:
  struct Fixup {
    std::string pointer;
    std::string path;
    // Binds the field to the object; false with a message when the object
    // lacks what the field's type needs.
    std::function<bool(GameObject&, std::string&)> bind;
  };
  struct Validation {
    std::string pointer;
    std::function<bool(std::string&)> check;
  };

  void CheckUnknown(std::initializer_list<std::string_view> reserved);
  void ReadBool(const Json& j, bool& out, const std::string& ptr);
  bool ReadInteger(const Json& j, long long lo, long long hi, long long& out, const std::string& ptr);
  bool ReadNumber(const Json& j, double& out, const std::string& ptr);
  void ReadString(const Json& j, std::string& out, const std::string& ptr);
  void ReadFloats(const Json& j, float* out, int n, const std::string& ptr);
  void ReadQuat(const Json& j, Quat& out, const std::string& ptr);
  void ReadCurve(const Json& j, Curve& out, const std::string& ptr);
  void ReadClip(const Json& j, const AudioClip*& out, const std::string& ptr);
  void ReadSprite(const Json& j, const Sprite*& out, const std::string& ptr);
  // "@/Path" -> the path, "" for null; false (with the error set) otherwise.
  bool ReadPath(const Json& j, std::string& path, const std::string& ptr, const std::string& what);
  void AddFixup(std::string ptr, std::string path, std::function<bool(GameObject&, std::string&)> bind) {
    fixups_.push_back({std::move(ptr), std::move(path), std::move(bind)});
  }

  template <class T>
  void Read(const Json& j, T& out, const std::string& ptr) {
    using sceneio::Describe;
    if constexpr (std::is_same_v<T, bool>) {
      ReadBool(j, out, ptr);
    } else if constexpr (std::is_enum_v<T>) {
      using U = std::underlying_type_t<T>;
      U v{};
      Read(j, v, ptr);
      if (ok_) out = static_cast<T>(v);
    } else if constexpr (std::is_integral_v<T>) {
      long long v = 0;
      const long long lo = static_cast<long long>(std::numeric_limits<T>::min());
      const long long hi =
          std::numeric_limits<T>::max() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
              ? std::numeric_limits<long long>::max()
              : static_cast<long long>(std::numeric_limits<T>::max());
      if (ReadInteger(j, lo, hi, v, ptr)) out = static_cast<T>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      double v = 0;
      if (!ReadNumber(j, v, ptr)) return;
      if (std::is_same_v<T, float> &&
          (v > std::numeric_limits<float>::max() || v < -std::numeric_limits<float>::max())) {
        Fail(ptr, "expected a number in the range of a float, got " + Describe(j));
        return;
      }
      out = static_cast<T>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      ReadString(j, out, ptr);
    } else if constexpr (std::is_same_v<T, Vec2>) {
      ReadFloats(j, &out.x, 2, ptr);
    } else if constexpr (std::is_same_v<T, Vec3>) {
      ReadFloats(j, &out.x, 3, ptr);
    } else if constexpr (std::is_same_v<T, Vec4>) {
      ReadFloats(j, &out.x, 4, ptr);
    } else if constexpr (std::is_same_v<T, Quat>) {
      ReadQuat(j, out, ptr);
    } else if constexpr (std::is_same_v<T, Curve>) {
      ReadCurve(j, out, ptr);
    } else if constexpr (std::is_same_v<T, const AudioClip*>) {
      ReadClip(j, out, ptr);
    } else if constexpr (std::is_same_v<T, const Sprite*>) {
      ReadSprite(j, out, ptr);
    } else if constexpr (std::is_pointer_v<T>) {
      ReadReference(j, out, ptr);
    } else if constexpr (sceneio::IsVector<T>::value) {
      if (!j.is_array()) {
        Fail(ptr, "expected an array, got " + Describe(j));
        return;
      }
      // Sized once up front: fixups keep pointers into the elements.
      out.clear();
      out.resize(j.size());
      for (size_t i = 0; i < j.size() && ok_; ++i) Read(j[i], out[i], sceneio::Child(ptr, i));
    } else if constexpr (requires(T & t, SceneReader & r) { t.Fields(r); }) {
      static_assert(!std::is_base_of_v<Component, T>, "a component is referenced by pointer");
      Visit(j, ptr, [&](SceneReader& r) { out.Fields(r); });
    } else {
      static_assert(sizeof(T) == 0, "this field type cannot be read from a scene");
    }
  }

  // What a required reference of type P asks for, in messages.
  template <class P>
  static std::string Wanted() {
    using U = std::remove_const_t<std::remove_pointer_t<P>>;
    if constexpr (std::is_same_v<U, GameObject> || std::is_same_v<U, Transform>)
      return "a reference to an object (required)";
    else
      return "a reference to an object with a " + sceneio::TypeName(typeid(U)) + " (required)";
  }

  template <class P>
  void ReadReference(const Json& j, P*& out, const std::string& ptr) {
    using U = std::remove_const_t<P>;
    std::string path;
    if constexpr (std::is_same_v<U, GameObject>) {
      if (!ReadPath(j, path, ptr, "an object")) return;
      out = nullptr;
      if (path.empty()) return;
      AddFixup(ptr, path, [&out](GameObject& o, std::string&) {
        out = &o;
        return true;
      });
    } else if constexpr (std::is_same_v<U, Transform>) {
      if (!ReadPath(j, path, ptr, "an object")) return;
      out = nullptr;
      if (path.empty()) return;
      AddFixup(ptr, path, [&out](GameObject& o, std::string&) {
        out = &o.transform();
        return true;
      });
    } else if constexpr (std::is_base_of_v<Component, U>) {
      const std::string type = sceneio::TypeName(typeid(U));
      if (!ReadPath(j, path, ptr, "an object with a " + type)) return;
      out = nullptr;
      if (path.empty()) return;
      AddFixup(ptr, path, [&out, type](GameObject& o, std::string& err) {
        U* c = o.GetComponent<U>();
        if (!c) {
          err = "\"" + o.Path() + "\" has no " + type;
          return false;
        }
        out = c;
        return true;
      });
    } else {
      static_assert(sizeof(P) == 0, "a scene reference must point to a GameObject, Transform or Component");
    }
  }

  std::string file_;
  const Json* obj_ = nullptr;
  std::string ptr_;
  std::vector<std::string_view> seen_;
  std::vector<Fixup> fixups_;
  std::vector<Validation> validations_;
  bool ok_ = true;
  std::string error_;
};

class SceneWriter {
 public:
  using Json = sceneio::Json;

  template <class T>
  void operator()(const char* name, T& field) {
    out_[name] = Write(field);
  }
  template <class T>
  void operator()(const char* name, T& field, Required) {
    out_[name] = Write(field);
  }
  // Runs `body` (calls of operator()) into a fresh JSON object.
  template <class F>
  Json Collect(F&& body) {
    Json saved = std::move(out_);
    out_ = Json::object();
    body(*this);
    Json result = std::move(out_);
    out_ = std::move(saved);
    return result;
  }

  static std::string Reference(const GameObject* o) { return o ? "@" + o->Path() : std::string(); }

 private:
  template <class T>
  Json Write(T& v) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
      return Json(v);
    } else if constexpr (std::is_enum_v<T>) {
      return Json(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_integral_v<T>) {
      return Json(v);
    } else if constexpr (std::is_same_v<T, float>) {
      return sceneio::FloatJson(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      return Json(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> || std::is_same_v<T, Vec4>) {
      Json a = Json::array();
      for (int i = 0; i < T::length(); ++i) a.push_back(sceneio::FloatJson(v[i]));
      return a;
    } else if constexpr (std::is_same_v<T, Quat>) {
      // Angles to a ten-thousandth of a degree: a float quaternion's own
      // noise stays out of the file, and a dump of a reloaded dump is the
      // same text.
      Vec3 e = math::EulerAngles(v);
      for (int i = 0; i < 3; ++i) e[i] = std::round(e[i] * 1e4f) / 1e4f;
      if (e.x >= 360.f) e.x -= 360.f;
      if (e.y >= 360.f) e.y -= 360.f;
      if (e.z >= 360.f) e.z -= 360.f;
      return Write(e);
    } else if constexpr (std::is_same_v<T, Curve>) {
      Json a = Json::array();
      for (const CurveKey& k : v.keys)
        a.push_back({sceneio::FloatJson(k.time), sceneio::FloatJson(k.value), sceneio::FloatJson(k.inSlope),
                     sceneio::FloatJson(k.outSlope)});
      return a;
    } else if constexpr (std::is_same_v<T, const AudioClip*>) {
      return v ? Json("clip:" + v->name) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, const Sprite*>) {
      return v ? Json("sprite:" + v->name) : Json(nullptr);
    } else if constexpr (std::is_pointer_v<T>) {
      using U = std::remove_const_t<std::remove_pointer_t<T>>;
      if (!v) return Json(nullptr);
      if constexpr (std::is_same_v<U, GameObject>)
        return Json(Reference(v));
      else
        return Json(Reference(&v->gameObject()));
    } else if constexpr (sceneio::IsVector<T>::value) {
      Json a = Json::array();
      for (auto& e : v) a.push_back(Write(e));
      return a;
    } else if constexpr (requires(T & t, SceneWriter & w) { t.Fields(w); }) {
      return Collect([&](SceneWriter& w) { v.Fields(w); });
    } else {
      static_assert(sizeof(T) == 0, "this field type cannot be written to a scene");
    }
  }

  Json out_ = Json::object();
};

// The names of the fields a component declares kRequired, in Fields order
// (for tests and tools: Registry::Entry::required).
class RequiredFields {
 public:
  template <class T>
  void operator()(const char*, T&) {}
  template <class T>
  void operator()(const char* name, T&, Required) {
    names.emplace_back(name);
  }
  std::vector<std::string> names;
};

// A component with no fields of its own declares none.
template <class T, class V>
concept HasFields = requires(T& t, V& v) {
  t.Fields(v);
};

template <class T>
bool Registry::Register(const char* name) {
  static_assert(std::is_base_of_v<Component, T>, "only components are registered");
  Entry e;
  e.name = name;
  e.create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
  e.read = [](Component& c, SceneReader& r) {
    T& t = static_cast<T&>(c);
    if constexpr (HasFields<T, SceneReader>) t.Fields(r);
    if constexpr (sceneio::HasValidate<T>)
      r.AddValidation(r.pointer(), [&t](std::string& error) { return static_cast<bool>(t.Validate(error)); });
  };
  e.write = [](Component& c, SceneWriter& w) {
    if constexpr (HasFields<T, SceneWriter>) static_cast<T&>(c).Fields(w);
  };
  e.required = []() {
    T t;
    RequiredFields list;
    if constexpr (HasFields<T, RequiredFields>) t.Fields(list);
    return std::move(list.names);
  };
  e.hooks = HookMask<T>();
  const auto create = e.create;
  const Entry& kept = Add(std::move(e));
  if (kept.create == create) RegisteredName<T>::name = kept.name.c_str();  // not when the name was taken
  return true;
}

}  // namespace gf
