// SceneLoader: builds a Scene from a scene file, and writes one back.
//
// A scene file is one JSON object:
//   {"name": "main", "objects": [OBJECT, ...]}
//   OBJECT = {"name": "Player", "tag": "Player", "layer": 0, "active": true,
//             "position": [x,y,z], "rotation": [x,y,z] (Euler degrees), "scale": [x,y,z],
//             "components": [{"type": "Rigidbody", "mass": 1}, ...],
//             "children": [OBJECT, ...]}
// Only "name" is required; everything else keeps its default. Objects are
// created in file order, depth first (parents before their children), which
// is the order the frame loop walks them. Component fields are read through
// SceneIO.h; references are bound once every object exists.
//
// Names: LoadScene("main") reads <assets>/scenes/main.json, where <assets> is
// $GAZEFLIGHT_ASSETS if set, else the installed game's own folder (found from
// the binary's place, see InstalledDataFile), else the folder the build was
// told about. An
// argument that contains '/' or ends in ".json" is a path.
//
// Errors: any problem (unreadable file, bad JSON, unknown type or field,
// wrong value type, dangling reference, two children of one parent with the
// same name, a component's own Validate) gives null and one message
// `FILE: /json/pointer: what was expected`; syntax errors give the line and
// column instead of a pointer. Nothing is half built: the returned scene is
// complete or there is none, and the running scene is never touched.
// Nothing here throws.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gf {

class GameObject;
class Scene;

class SceneLoader {
 public:
  // A scene name or a path, as LoadScene takes it.
  static std::unique_ptr<Scene> Load(const std::string& nameOrPath, std::string& error);
  static std::unique_ptr<Scene> LoadFile(const std::string& path, std::string& error);
  // `file` names the source in messages; a scene without "name" is called
  // `defaultName`.
  static std::unique_ptr<Scene> LoadText(std::string_view text, const std::string& file, std::string& error,
                                         const std::string& defaultName = "untitled");

  // A scene file read and parsed once, to build any number of scenes from
  // without reading and parsing it again (a verifier builds one for every
  // run it flies). Build only reads it: one source serves several threads.
  // (The parsed file is held by pointer so that this header needs only
  // json's declarations: most of its includers never touch the JSON.)
  struct Source {
    std::shared_ptr<const nlohmann::ordered_json> root;
    std::string file, defaultName;
  };
  static std::optional<Source> ReadSource(const std::string& nameOrPath, std::string& error);
  static std::unique_ptr<Scene> Build(const Source& source, std::string& error);

  static std::string AssetsDir();
  static std::string PathFor(const std::string& nameOrPath);

  // The scene as a scene file (fields through each component's Fields;
  // components of unregistered types are left out).
  static nlohmann::ordered_json Write(const Scene& scene);
  static std::string Dump(const Scene& scene);  // Write, indented
  // One object and everything below it, as Write has it.
  static nlohmann::ordered_json WriteObject(const GameObject& object);

 private:
  static bool ReadSceneFile(const std::string& path, std::string& text, std::string& error);
};

}  // namespace gf
