/*
 * Forwards the engine's static calls to the current Runtime, which holds the state they share: the
 * quit flag, the scenes and the keys. Scene loads are either immediate or parked as a pending name
 * until ProcessPendingLoad, and both end in Adopt, which swaps the running scene. Key events are
 * queued as they come and take effect together in BeginFrame.
 */
#include "engine/Engine.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"

namespace gf {

void Engine::Frame(double realDelta) { Runtime::current().Frame(realDelta); }
int64_t Engine::fixedStepsThisFrame() { return Runtime::current().fixedStepsThisFrame(); }

void Application::Quit() { Runtime::current().quitRequested = true; }
bool Application::quitRequested() { return Runtime::current().quitRequested; }

// ---- SceneManager ---------------------------------------------------------------

namespace {
SceneManager::State& Scenes() { return Runtime::current().scenes; }
}  // namespace

void SceneManager::SetLoader(Loader loader) { Scenes().loader = std::move(loader); }
Scene* SceneManager::current() { return Scenes().running; }
int SceneManager::loadCount() { return Scenes().loads; }

void SceneManager::LoadScene(const std::string& name) {
  Scenes().pending = name;
  // A second request before the load is processed replaces the first, as only one name is kept.
  Scenes().hasPending = true;
}

bool SceneManager::LoadNow(const std::string& nameOrPath, std::string& error) {
  // Build the new scene first: a scene that fails to load leaves the running
  // one untouched, never half of each.
  std::unique_ptr<Scene> next =
      Scenes().loader ? Scenes().loader(nameOrPath, error) : SceneLoader::Load(nameOrPath, error);
  if (!next) return false;
  Adopt(std::move(next));
  return true;
}

void SceneManager::Adopt(std::unique_ptr<Scene> scene) {
  // Unload resets physics and stops audio, so it must come before Activate or it would wipe what
  // the new scene sets up.
  Unload();
  State& st = Scenes();
  st.owned = std::move(scene);
  ++st.loads;
  Trace::Scene(st.owned->name());
  st.owned->Activate();
}

bool SceneManager::ProcessPendingLoad() {
  State& st = Scenes();
  if (!st.hasPending) return false;
  // Cleared before loading, so a failed load is not retried every frame, and a LoadScene made
  // while the new scene activates stays pending for the next call.
  st.hasPending = false;
  std::string error;
  if (!LoadNow(st.pending, error)) {
    Debug::Warning("cannot load scene '" + st.pending + "': " + error);
    return false;
  }
  return true;
}

void SceneManager::Unload() {
  State& st = Scenes();
  // With no owned scene, physics and audio are left alone too.
  if (!st.owned) return;
  st.owned.reset();
  Physics::Reset();
  Audio::StopAll();
}

// ---- Input ------------------------------------------------------------------------

static bool Contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

static Input::State& Keys() { return Runtime::current().input; }

bool Input::GetKeyDown(std::string_view name) { return Contains(Keys().down, name); }
bool Input::GetKey(std::string_view name) { return Contains(Keys().held, name); }
void Input::PressKey(std::string_view name) { Keys().queuedDown.emplace_back(name); }
void Input::ReleaseKey(std::string_view name) { Keys().queuedUp.emplace_back(name); }

void Input::BeginFrame() {
  State& k = Keys();
  k.down.clear();
  for (auto& key : k.queuedDown) {
    if (!Contains(k.held, key)) k.held.push_back(key);
    k.down.push_back(key);
  }
  // Releases come after presses: a key pressed and released between two frames is in down for one
  // frame but not in held.
  for (auto& key : k.queuedUp) k.held.erase(std::remove(k.held.begin(), k.held.end(), key), k.held.end());
  k.queuedDown.clear();
  k.queuedUp.clear();
}

void Input::Reset() { Keys() = {}; }

}  // namespace gf
