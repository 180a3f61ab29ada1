// What several benchmarks set up the same way: the fixture level brought to
// play as a player would start it, and a records store of its own on disk.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/Scene.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameManager.h"
#include "gaze/HeadsetDevice.h"

namespace gf::bench {

inline constexpr double kFrame = 1.0 / 90.0;

inline void Frames(double seconds) {
  for (double t = 0; t < seconds; t += kFrame) Engine::Frame(kFrame);
}

// Turns the simulated head toward an object, as a player would look at it.
inline void LookAt(const char* path) {
  GameObject* view = Scene::Find("/Player/Head");
  GameObject* target = Scene::Find(path);
  const Quat rig = view->parent()->transform().rotation();
  const Vec3 d = glm::normalize(glm::inverse(rig) * (target->transform().position() - view->transform().position()));
  HeadsetDevice::SetHead(std::atan2(d.x, d.z) * math::kRad2Deg, -std::asin(d.y) * math::kRad2Deg);
}

// The fixture level loaded in the current runtime and started through its
// start screen; the ship then thrusts along X, clear of every pick-up, so
// play never ends. False when it did not reach play.
inline bool StartPlaying() {
  std::string error;
  if (!SceneManager::LoadNow(std::string(GF_FIXTURES_DIR) + "/level_run.json", error)) return false;
  Engine::Frame(kFrame);
  GameManager::Find()->StartLevel(1);
  Frames(0.9);  // the start screen fades in
  LookAt("/Screens/Start/StartBar");
  HeadsetDevice::SetTouchpad(true);
  Frames(2.3);
  HeadsetDevice::SetTouchpad(false);
  Engine::Frame(kFrame);
  if (GameManager::gameState() != 1) return false;
  HeadsetDevice::SetHead(90.f, 0.f);
  HeadsetDevice::SetTouchpad(true);
  return true;
}

// A records store in a fresh temporary folder, so every save goes through
// the real store (writer thread, fsync) from empty records; closed and
// removed afterwards.
class TempPrefs {
 public:
  TempPrefs() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gf-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
    Prefs::Open(dir_.empty() ? std::string() : (std::filesystem::path(dir_) / "records.sqlite3").string());
  }
  ~TempPrefs() {
    Prefs::Close();
    Prefs::OpenInMemory();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TempPrefs(const TempPrefs&) = delete;
  TempPrefs& operator=(const TempPrefs&) = delete;

 private:
  std::string dir_;
};

}  // namespace gf::bench
