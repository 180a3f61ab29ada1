// Registry: component type names to factories and field visitors, used by
// the scene loader and writer.
//
// Each module registers its types in one call (RegisterEngineComponents,
// RegisterGazeComponents, ...), listing them by their class names:
//   Registry::Register<GameManager>("GameManager");
// (in a file that includes "engine/scene/SceneIO.h": registering instantiates the
// type's `Fields` with the scene reader and writer). A program calls the
// game's modules when it builds its runtime (game/GameRuntime.h); the engine's
// own types register themselves before the first lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gf {

class Component;
class SceneReader;
class SceneWriter;

class Registry {
 public:
  struct Entry {
    std::string name;
    std::unique_ptr<Component> (*create)();
    void (*read)(Component&, SceneReader&);
    void (*write)(Component&, SceneWriter&);
    std::vector<std::string> (*required)();  // the fields declared kRequired
    uint32_t hooks;
  };

  template <class T>
  static bool Register(const char* name);  // defined in SceneIO.h

  static const Entry* Find(std::string_view name);
  static const Entry* FindFor(const Component& c);  // by the component's type name
  static std::vector<std::string> Names();
  // The entry kept under e.name: this one, or the one registered first.
  static const Entry& Add(Entry e);
};

// The engine's own component types (EngineComponents.cpp).
void RegisterEngineComponents();

}  // namespace gf
