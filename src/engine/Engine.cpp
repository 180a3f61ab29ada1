#include "engine/Engine.h"

#include <algorithm>

#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Trace.h"

namespace gf {

void Engine::AddInputPoller(void (*poll)()) { s_pollers.push_back(poll); }
void Engine::ClearInputPollers() { s_pollers.clear(); }

void Engine::Frame(double realDelta) {
  Time::BeginFrame(realDelta);
  Input::BeginFrame();
  for (auto* poll : s_pollers) poll();
  Time::AdvanceScaled();

  Scene* scene = SceneManager::current();
  s_fixedSteps = 0;
  if (scene) {
    scene->RunPendingStarts();
    const double fixed = Time::fixedDeltaTime();
    // The small slack keeps 0.02 s steps from being lost to rounding of the
    // accumulated frame times.
    while (Time::FixedAccumulator() >= fixed - 1e-9) {
      Time::BeginFixedStep();
      scene->RunFixedUpdate();
      Physics::Step(static_cast<float>(fixed));
      Time::EndFixedStep();
      ++s_fixedSteps;
    }
    scene->RunUpdate();
    Routines::Tick();
  }
  SceneManager::ProcessPendingLoad();
  Audio::Update(Time::unscaledDeltaTime());
  Prefs::EndFrame();
}

// ---- SceneManager ---------------------------------------------------------------

void SceneManager::LoadScene(const std::string& name) {
  s_pending = name;
  s_hasPending = true;
}

bool SceneManager::LoadNow(const std::string& nameOrPath, std::string& error) {
  if (!s_loader) {
    error = "SceneManager: no scene loader installed";
    return false;
  }
  // Build the new scene first: a scene that fails to load leaves the running
  // one untouched, never half of each.
  std::unique_ptr<Scene> next = s_loader(nameOrPath, error);
  if (!next) return false;
  Adopt(std::move(next));
  return true;
}

void SceneManager::Adopt(std::unique_ptr<Scene> scene) {
  Unload();
  s_current = std::move(scene);
  ++s_loads;
  Trace::Scene(s_current->name());
  s_current->Activate();
}

bool SceneManager::ProcessPendingLoad() {
  if (!s_hasPending) return false;
  s_hasPending = false;
  std::string error;
  if (!LoadNow(s_pending, error)) {
    s_lastError = error;
    Debug::Warning("cannot load scene '" + s_pending + "': " + error);
    return false;
  }
  return true;
}

void SceneManager::Unload() {
  if (!s_current) return;
  s_current.reset();
  Physics::Reset();
  Audio::StopAll();
}

// ---- Input ------------------------------------------------------------------------

static bool Contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

bool Input::GetKeyDown(std::string_view name) { return Contains(s_down, name); }
bool Input::GetKey(std::string_view name) { return Contains(s_held, name); }
void Input::PressKey(std::string_view name) { s_queuedDown.emplace_back(name); }
void Input::ReleaseKey(std::string_view name) { s_queuedUp.emplace_back(name); }

void Input::BeginFrame() {
  s_down.clear();
  for (auto& k : s_queuedDown) {
    if (!Contains(s_held, k)) s_held.push_back(k);
    s_down.push_back(k);
  }
  for (auto& k : s_queuedUp) s_held.erase(std::remove(s_held.begin(), s_held.end(), k), s_held.end());
  s_queuedDown.clear();
  s_queuedUp.clear();
}

void Input::Reset() {
  s_queuedDown.clear();
  s_queuedUp.clear();
  s_down.clear();
  s_held.clear();
}

}  // namespace gf
