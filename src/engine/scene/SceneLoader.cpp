/*
 * Turns scene files into object trees and object trees back into JSON. Loading runs in fixed
 * stages: a size-capped read, a depth-limited parse, then Build, where Builder creates objects and
 * components while one SceneReader notes their references and validations. Only when the whole
 * tree stands does Resolve bind those references, through the path map Builder filled. The
 * reader's first error stops the walk, and the part-built scene is dropped, so a caller gets a
 * complete scene or a message. Writing recurses over the same tree and leaves out values the
 * loader would supply by default.
 */
#include "engine/scene/SceneLoader.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/BoundedRead.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/prefs/Files.h"
#include "engine/scene/SceneIO.h"

namespace gf {

namespace {

using Json = nlohmann::ordered_json;

std::string SyntaxError(std::string_view text, const JsonReadError& e, const std::string& file) {
  // e.byte is 1-based and points at the character that could not be read.
  size_t line = 1, column = 1;
  const size_t end = std::min(text.size(), e.byte > 0 ? e.byte - 1 : 0);
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  // Keep the parser's own explanation, drop its id and position prefix.
  const size_t at = e.message.find("syntax error");
  const std::string what = at == std::string::npos ? std::string("syntax error") : e.message.substr(at);
  return file + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

// Deeper files are refused while they are parsed, before anything walks
// them: the reader, the object builder, activation and teardown all
// recurse, and some ten thousand levels overflow the stack. The prepared
// scene needs 12.
constexpr size_t kMaxNesting = kMaxJsonDepth;

// The prepared scene is 138 KB; a file a thousand times larger is no scene
// this game wrote, and reading it whole could exhaust memory.
constexpr size_t kMaxSceneBytes = size_t{64} << 20;

// Walks the JSON depth first: Objects calls Object for each entry, which calls Objects again for
// its children. Errors go to the reader alone, so after each step that can fail the code must look
// at ok() before it goes on.
class Builder {
 public:
  Builder(Scene& scene, SceneReader& reader) : scene_(scene), r_(reader) {}

  // An empty parentPath stands for the scene root, so a root "Ship" gets the path "/Ship" and its
  // child "Gun" gets "/Ship/Gun", the form a reference has after its '@'.
  void Objects(const Json& list, const std::string& ptr, GameObject* parent, const std::string& parentPath) {
    if (!r_.ok()) return;
    if (!list.is_array()) return r_.Fail(ptr, "expected an array of objects, got " + sceneio::Describe(list));
    for (size_t i = 0; i < list.size() && r_.ok(); ++i) Object(list[i], sceneio::Child(ptr, i), parent, parentPath);
  }

  std::unordered_map<std::string, GameObject*> paths;

 private:
  void Object(const Json& j, const std::string& ptr, GameObject* parent, const std::string& parentPath) {
    // These starting values are what an absent member means. ObjectJson omits the same values when
    // writing, so a default changed in one place only would alter scenes when they are saved and
    // loaded again.
    std::string name, tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vec3 position(0.f), rotation(0.f), scale(1.f);
    // The two reserved members are handled further down; without the list the reader would report
    // them as unknown fields.
    r_.Visit(j, ptr,
             [&](SceneReader& r) {
               r("name", name);
               r("tag", tag);
               r("layer", layer);
               r("active", active);
               r("position", position);
               r("rotation", rotation);
               r("scale", scale);
             },
             {"components", "children"});
    if (!r_.ok()) return;
    // Has to come before the next check, whose message looks up j["name"] in a const object, where
    // the key must exist.
    if (!j.contains("name")) return r_.Fail(ptr, "expected an object with a \"name\"");
    // A slash in a name would make paths ambiguous: a root called "A/B" would share "/A/B" with a
    // child "B" of "A".
    if (name.empty() || name.find('/') != std::string::npos)
      return r_.Fail(sceneio::Child(ptr, "name"),
                     "expected a non-empty name without '/', got " + sceneio::Describe(j["name"]));
    if (layer < 0 || layer > 31)
      return r_.Fail(sceneio::Child(ptr, "layer"), "expected a layer from 0 to 31, got " + std::to_string(layer));

    std::string path = parentPath + "/" + name;
    // Tested before the object is created. References find their target by path alone, and emplace
    // would silently keep the first of two equal paths.
    if (paths.count(path)) {
      return r_.Fail(sceneio::Child(ptr, "name"),
                     "another object is already called \"" + name + "\" under " +
                         (parent ? "\"" + parentPath + "\"" : std::string("the scene root")) +
                         " (object paths must be unique)");
    }
    GameObject* obj = scene_.CreateObject(name, parent);
    paths.emplace(path, obj);
    obj->tag = tag;
    obj->layer = layer;
    obj->SetActiveSelfNoNotify(active);
    obj->transform().SetLocalPose({position, math::Euler(rotation), scale});

    // Components are made before the children exist, so a reference to a child cannot be bound
    // here; it waits in the reader until Resolve.
    if (auto it = j.find("components"); it != j.end()) {
      const std::string cptr = sceneio::Child(ptr, "components");
      if (!it->is_array()) return r_.Fail(cptr, "expected an array of components, got " + sceneio::Describe(*it));
      for (size_t i = 0; i < it->size() && r_.ok(); ++i) Component_((*it)[i], sceneio::Child(cptr, i), *obj);
    }
    if (!r_.ok()) return;
    if (auto it = j.find("children"); it != j.end()) Objects(*it, sceneio::Child(ptr, "children"), obj, path);
  }

  // Attaches a default-constructed component first and fills its fields afterwards. The reader
  // keeps pointers to the component's fields, and to the component itself if it has a Validate, so
  // it must stay alive and in place until Resolve is done.
  void Component_(const Json& j, const std::string& ptr, GameObject& obj) {
    if (!j.is_object()) return r_.Fail(ptr, "expected a component object, got " + sceneio::Describe(j));
    auto t = j.find("type");
    // A missing type and a non-string type both stop here, because get_ref below throws on
    // anything but a string.
    if (t == j.end() || !t->is_string())
      return r_.Fail(sceneio::Child(ptr, "type"), "expected a component type name, got " +
                                                      (t == j.end() ? std::string("nothing") : sceneio::Describe(*t)));
    const Registry::Entry* entry = Registry::Find(t->get_ref<const std::string&>());
    if (!entry) return r_.Fail(sceneio::Child(ptr, "type"), "unknown component type " + sceneio::Describe(*t));
    Component* c = obj.AddComponentRaw(entry->create(), entry->name.c_str(), entry->hooks);
    // read has to run inside Visit: it takes the reader's current pointer, such as
    // "/objects/0/components/1", as the place to name if validation fails later.
    r_.Visit(j, ptr, [&](SceneReader& r) { entry->read(*c, r); }, {"type"});
  }

  Scene& scene_;
  SceneReader& r_;
};

// Keys come out in the order they are added, since ordered_json keeps insertion order. The name is
// always written, because the loader demands one.
Json ObjectJson(const GameObject& o) {
  Json j = Json::object();
  j["name"] = o.name;
  if (o.tag != "Untagged") j["tag"] = o.tag;
  if (o.layer != 0) j["layer"] = o.layer;
  if (!o.activeSelf()) j["active"] = false;
  SceneWriter w;
  const Transform& t = o.transform();
  auto pose = w.Collect([&](SceneWriter& v) {
    // Copied into non-const locals because SceneWriter picks the format by exact type; a const
    // Vec3 would match none of its cases.
    Vec3 p = t.localPosition(), s = t.localScale();
    Quat q = t.localRotation();
    if (p != Vec3(0.f)) v("position", p);
    if (q != math::Identity()) v("rotation", q);
    if (s != Vec3(1.f)) v("scale", s);
  });
  // A turn too small to show in the written angles (1e-30 degrees) is no
  // turn: written as [0,0,0] it would read back as none, and the file would
  // not say what it was read from.
  if (auto r = pose.find("rotation"); r != pose.end() && *r == Json::array({0.0, 0.0, 0.0})) pose.erase(r);
  for (auto& [k, v] : pose.items()) j[k] = v;
  Json comps = Json::array();
  for (auto& c : o.components()) {
    // A component with no registry entry is left out: it has no type name by which a load could
    // create it.
    const Registry::Entry* e = Registry::FindFor(*c);
    if (!e) continue;
    Json cj = w.Collect([&](SceneWriter& v) { e->write(*c, v); });
    // Starts with the type so that it stands before the component's fields in the file.
    Json ordered = {{"type", e->name}};
    for (auto& [k, v] : cj.items()) ordered[k] = v;
    comps.push_back(std::move(ordered));
  }
  if (!comps.empty()) j["components"] = std::move(comps);
  if (!o.children().empty()) {
    Json kids = Json::array();
    for (const GameObject* c : o.children()) kids.push_back(ObjectJson(*c));
    j["children"] = std::move(kids);
  }
  return j;
}

}  // namespace

namespace {

// Excess depth is reported by JSON pointer, bad syntax by line and column.
bool ParseScene(std::string_view text, const std::string& file, Json& root, std::string& error) {
  JsonReadError why;
  if (ParseJsonBounded(text, kMaxNesting, root, why)) return true;
  error = why.tooDeep ? file + ": " + why.pointer + ": expected values nested at most " + std::to_string(kMaxNesting) +
                            " levels deep"
                      : SyntaxError(text, why, file);
  return false;
}

}  // namespace

// Reads the source only through a const reference, so the same parsed source can be built more
// than once, each time into a new scene.
std::unique_ptr<Scene> SceneLoader::Build(const Source& source, std::string& error) {
  try {
    const Json& root = *source.root;
    SceneReader reader(source.file);
    std::string name = source.defaultName;
    reader.Visit(root, "", [&](SceneReader& r) { r("name", name); }, {"objects"});
    if (!reader.ok()) {
      error = reader.error();
      return nullptr;
    }
    auto scene = std::make_unique<Scene>(name);
    Builder builder(*scene, reader);
    // A file without "objects" is valid and gives an empty scene.
    if (auto it = root.find("objects"); it != root.end()) builder.Objects(*it, "/objects", nullptr, "");
    // Resolve runs only after a clean walk, when the path map is complete.
    if (!reader.ok() || !reader.Resolve(builder.paths)) {
      error = reader.error();
      return nullptr;
    }
    return scene;
  } catch (const std::exception& e) {
    // Nothing in the reader is meant to throw; if something does, the scene
    // is refused rather than the program stopped.
    error = source.file + ": cannot build the scene: " + e.what();
    return nullptr;
  }
}

// Here file is just the label for error messages and is not opened; defaultName serves when the
// text has no "name".
std::unique_ptr<Scene> SceneLoader::LoadText(std::string_view text, const std::string& file, std::string& error,
                                             const std::string& defaultName) {
  auto root = std::make_shared<Json>();
  try {
    if (!ParseScene(text, file, *root, error)) return nullptr;
  } catch (const std::exception& e) {
    error = file + ": cannot build the scene: " + e.what();
    return nullptr;
  }
  return Build(Source{std::move(root), file, defaultName}, error);
}

// Does the reading and parsing without creating any object, leaving that to Build. The default
// scene name is the file name without its extension: "maps/canyon.json" gives "canyon".
std::optional<SceneLoader::Source> SceneLoader::ReadSource(const std::string& nameOrPath, std::string& error) {
  if (nameOrPath.empty()) {
    error = "no scene name given";
    return std::nullopt;
  }
  const std::string path = PathFor(nameOrPath);
  std::string text;
  if (!ReadSceneFile(path, text, error)) return std::nullopt;
  auto root = std::make_shared<Json>();
  try {
    if (!ParseScene(text, path, *root, error)) return std::nullopt;
  } catch (const std::exception& e) {
    error = path + ": cannot read the scene: " + e.what();
    return std::nullopt;
  }
  return Source{std::move(root), path, std::filesystem::path(path).stem().string()};
}

bool SceneLoader::ReadSceneFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = path + ": cannot read the scene file (" +
            (std::filesystem::exists(path, ec) ? std::string("not a regular file") : std::string("no such file")) + ")";
    return false;
  }
  std::string why;
  switch (ReadFileCapped(path, kMaxSceneBytes, text, why)) {
    case ReadStatus::kRead: return true;
    case ReadStatus::kTooLarge:
      error = path + ": cannot read the scene file (larger than " + std::to_string(kMaxSceneBytes >> 20) + " MiB)";
      return false;
    // Reached if the file disappears after the check above; the reader's own reason then goes into
    // the message.
    case ReadStatus::kMissing:
    case ReadStatus::kFailed: break;
  }
  error = path + ": cannot read the scene file (" + why + ")";
  return false;
}

std::unique_ptr<Scene> SceneLoader::LoadFile(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadSceneFile(path, text, error)) return nullptr;
  return LoadText(text, path, error, std::filesystem::path(path).stem().string());
}

// The first match wins: a non-empty environment variable, then installed assets, then the
// directory fixed at build time. A variable set to nothing counts as unset.
std::string SceneLoader::AssetsDir() {
  const char* env = std::getenv("GAZEFLIGHT_ASSETS");
  if (env && *env) return env;
  // An installed game (or a copy of its prefix) carries its own assets
  // beside the binary; only a game run from its build tree reads the source.
  if (std::string installed = InstalledDataFile("assets"); !installed.empty()) return installed;
  return GF_ASSETS_DIR;
}

// "canyon" becomes "/scenes/canyon.json" under the assets directory, while "canyon.json" and
// "maps/canyon" are returned unchanged, the latter without an added extension. The size test keeps
// size() - 5 from wrapping on short names, which would make compare throw.
std::string SceneLoader::PathFor(const std::string& nameOrPath) {
  const bool isPath = nameOrPath.find('/') != std::string::npos ||
                      (nameOrPath.size() >= 5 && nameOrPath.compare(nameOrPath.size() - 5, 5, ".json") == 0);
  if (isPath) return nameOrPath;
  return AssetsDir() + "/scenes/" + nameOrPath + ".json";
}

std::unique_ptr<Scene> SceneLoader::Load(const std::string& nameOrPath, std::string& error) {
  // Without this an empty name would turn into the path "/scenes/.json" under the assets
  // directory.
  if (nameOrPath.empty()) {
    error = "no scene name given";
    return nullptr;
  }
  return LoadFile(PathFor(nameOrPath), error);
}

// Only roots are listed here; ObjectJson reaches their descendants.
nlohmann::ordered_json SceneLoader::Write(const Scene& scene) {
  Json objects = Json::array();
  for (const GameObject* root : scene.roots()) objects.push_back(ObjectJson(*root));
  return Json{{"name", scene.name()}, {"objects", std::move(objects)}};
}

std::string SceneLoader::Dump(const Scene& scene) { return Write(scene).dump(1) + "\n"; }

// Gives the object with its components and children in the shape of one "objects" entry, not a
// scene that Build would accept.
nlohmann::ordered_json SceneLoader::WriteObject(const GameObject& object) { return ObjectJson(object); }

}  // namespace gf
