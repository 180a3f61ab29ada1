// Registry: component type names to factories and field visitors, used by
// the scene loader and writer.
//
// Each component's source file registers its type once, at namespace scope:
//   GF_COMPONENT(GameManager);
// (include "engine/SceneIO.h" there: registering instantiates the type's
// `Fields` with the scene reader and writer). The game's libraries are linked
// whole into every program, so these registrations are never dropped.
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
    uint32_t hooks;
  };

  template <class T>
  static bool Register(const char* name);  // defined in SceneIO.h

  static const Entry* Find(std::string_view name);
  static const Entry* FindFor(const Component& c);  // by the component's type name
  static std::vector<std::string> Names();
  static void Add(Entry e);
};

}  // namespace gf

#define GF_COMPONENT(T) \
  [[maybe_unused]] static const bool gf_registered_##T = ::gf::Registry::Register<T>(#T)
