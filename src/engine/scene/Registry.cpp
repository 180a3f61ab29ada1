#include "engine/scene/Registry.h"

#include <map>

#include "engine/Component.h"
#include "engine/Log.h"

namespace gf {

namespace {
// Map nodes never move, so an entry's name can serve as a component's type
// name.
std::map<std::string, Registry::Entry, std::less<>>& Entries() {
  static std::map<std::string, Registry::Entry, std::less<>> entries;
  return entries;
}
}  // namespace

const Registry::Entry& Registry::Add(Entry e) {
  auto& entries = Entries();
  if (auto it = entries.find(e.name); it != entries.end()) {
    // Two types under one name would make scene files ambiguous; the first
    // registration stays.
    Debug::Warning("component type '" + e.name + "' is registered twice; keeping the first");
    return it->second;
  }
  std::string key = e.name;
  return entries.emplace(std::move(key), std::move(e)).first->second;
}

const Registry::Entry* Registry::Find(std::string_view name) {
  RegisterEngineComponents();
  auto& entries = Entries();
  auto it = entries.find(name);
  return it == entries.end() ? nullptr : &it->second;
}

const Registry::Entry* Registry::FindFor(const Component& c) { return Find(c.typeName()); }

std::vector<std::string> Registry::Names() {
  RegisterEngineComponents();
  std::vector<std::string> names;
  for (auto& [name, e] : Entries()) names.push_back(name);
  return names;
}

}  // namespace gf
