// Every registered component type survives a dump and a reload with a field
// changed, and a component added in code is dumped under its type's name,
// so a scene built or changed in code can be saved and loaded again whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "gaze/SelectionBar.h"
#include "play/GameTimer.h"

namespace gf {
namespace {

using Json = nlohmann::ordered_json;

TEST(ComponentTypes, OneAddedInCodeIsDumpedUnderItsName) {
  Scene scene("code");
  GameObject* o = scene.CreateObject("O");
  const Component* added[] = {o->AddComponent<GameTimer>(), o->AddComponent<Rigidbody>(),
                              o->AddComponent<SelectionBar>()};
  const char* names[] = {"GameTimer", "Rigidbody", "SelectionBar"};
  const Json components = SceneLoader::Write(scene)["objects"][0]["components"];
  ASSERT_EQ(components.size(), 3u) << components.dump();
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(added[i]->typeName(), names[i]);
    EXPECT_EQ(components[i]["type"], names[i]);
  }
}

// Changes one field the type writes to another value of its kind: a flag,
// a number, or the first number of a vector or colour.
bool ChangeOne(Json& fields, const std::string& key) {
  Json* v = &fields[key];
  if (v->is_array() && !v->empty() && (*v)[0].is_number()) v = &(*v)[0];
  if (v->is_boolean())
    *v = !v->get<bool>();
  else if (v->is_number_integer())
    *v = v->get<int64_t>() + 1;
  else if (v->is_number())
    *v = v->get<double>() + 0.5;
  else
    return false;
  return true;
}

// The type's first component in the prepared scene, whose references are
// all filled in; else a bare object of its own (with a body, which some
// types push or read).
struct Site {
  Json scene;
  Json* fields = nullptr;
};

Site SiteFor(const std::string& name, const Json& prepared) {
  Site site;
  site.scene = prepared;
  std::function<Json*(Json&)> find = [&](Json& objects) -> Json* {
    for (Json& o : objects) {
      if (o.contains("components"))
        for (Json& c : o["components"])
          if (c["type"] == name) return &c;
      if (o.contains("children"))
        if (Json* c = find(o["children"])) return c;
    }
    return nullptr;
  };
  site.fields = find(site.scene["objects"]);
  if (site.fields) return site;
  const Registry::Entry* entry = Registry::Find(name);
  Scene scene("roundtrip");
  GameObject* o = scene.CreateObject("O");
  if (name != "Rigidbody") o->AddComponent<Rigidbody>();
  o->AddComponentRaw(entry->create(), entry->name.c_str(), entry->hooks);
  site.scene = SceneLoader::Write(scene);
  Json& fields = site.scene["objects"][0]["components"].back();
  // A reference the type requires points at the object itself.
  const std::string lead = "/objects/0/components/1/", want = ": expected a reference to an object (required)";
  std::string error;
  for (int tries = 0; tries < 8 && !SceneLoader::LoadText(site.scene.dump(), "site.json", error); ++tries) {
    const size_t at = error.find(lead), end = error.find(want);
    if (at == std::string::npos || end == std::string::npos) break;
    fields[error.substr(at + lead.size(), end - at - lead.size())] = "@/O";
  }
  site.fields = &fields;
  return site;
}

TEST(ComponentTypes, EveryRegisteredTypeRoundTripsWithAFieldChanged) {
  const auto names = Registry::Names();
  ASSERT_GT(names.size(), 30u) << "the game's modules are not registered";
  std::string error;
  const auto main = SceneLoader::Load("main", error);
  ASSERT_TRUE(main) << error;
  const Json prepared = SceneLoader::Write(*main);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Site site = SiteFor(name, prepared);
    ASSERT_EQ((*site.fields)["type"], name);
    const Json base = site.scene;
    std::vector<std::string> keys;
    for (auto& [key, value] : site.fields->items())
      if (key != "type") keys.push_back(key);

    bool roundTripped = false, changed = false;
    std::string last;
    for (const std::string& key : keys) {
      if (!ChangeOne(*site.fields, key)) continue;
      changed = true;
      const auto reloaded = SceneLoader::LoadText(site.scene.dump(), "roundtrip.json", error);
      if (reloaded) {
        EXPECT_TRUE(SceneLoader::Write(*reloaded) == site.scene) << key;
        roundTripped = true;
        break;
      }
      last = error;  // a value the type's own checks refuse: try another field
      site.scene = base;
      site = SiteFor(name, base);
    }
    if (!changed) {  // only names and references: the dump alone must come back
      const auto reloaded = SceneLoader::LoadText(base.dump(), "roundtrip.json", error);
      ASSERT_TRUE(reloaded) << error;
      EXPECT_TRUE(SceneLoader::Write(*reloaded) == base);
      roundTripped = true;
    }
    EXPECT_TRUE(roundTripped) << "no changed field of " << name << " reloads: " << last;
  }
}

// The same scene text, numbers to a float's precision (a number changed in
// the file as a double comes back as the float the field holds).
bool SameAsFloats(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::abs(x - y) <= 1e-6 * std::max(1.0, std::abs(x));
  }
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!SameAsFloats(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !SameAsFloats(ia.value(), ib.value())) return false;
    return true;
  }
  return a == b;
}

// Every field a type writes is read back under the same name into the same
// member: all of them changed at once come out as they went in. A field
// written but read under another name, or into another member, would come
// back unchanged or in the wrong place.
TEST(ComponentTypes, EveryFieldATypeWritesComesBackAsWritten) {
  std::string error;
  const auto main = SceneLoader::Load("main", error);
  ASSERT_TRUE(main) << error;
  const Json prepared = SceneLoader::Write(*main);
  for (const std::string& name : Registry::Names()) {
    SCOPED_TRACE(name);
    Site site = SiteFor(name, prepared);
    std::vector<std::string> keys;
    for (auto& [key, value] : site.fields->items())
      if (key != "type") keys.push_back(key);
    for (const std::string& key : keys) ChangeOne(*site.fields, key);
    const auto reloaded = SceneLoader::LoadText(site.scene.dump(), "all-changed.json", error);
    ASSERT_TRUE(reloaded) << error;
    EXPECT_TRUE(SameAsFloats(SceneLoader::Write(*reloaded), site.scene)) << site.fields->dump();
  }
}

}  // namespace
}  // namespace gf
