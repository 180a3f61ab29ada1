// Flight as a module: its component types and the settings of flying.
#pragma once

#include "engine/Module.h"
#include "engine/prefs/Settings.h"

namespace gf {

const Module& FlightModule();

struct FlightSettings {
  static const SettingKey& CameraShake();      // the thrust and impact shakes
  static const SettingKey& ThrustToward();     // head, controller
  static const SettingKey& ComfortVignette();  // narrow the view under hard thrust

  static bool ThrustTowardController(const PlayerSettings& s) { return s.Get(ThrustToward()) >= 0.5f; }
};

}  // namespace gf
