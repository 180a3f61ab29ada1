// Flight as a module: its component types, the settings of flying, and the
// ship's sounds and meshes.
#pragma once

#include "engine/Module.h"
#include "engine/prefs/Settings.h"

namespace gf {

const Module& FlightModule();

// The ship's sounds and the wells' (FlightClips.cpp); the ship, its cockpit,
// the arrows, the wells and the boundary (FlightMeshes.cpp).
void DeclareFlightClips();
void DeclareFlightMeshes();

struct FlightSettings {
  static const SettingKey& CameraShake();      // the thrust and impact shakes
  static const SettingKey& ThrustToward();     // head, controller
  static const SettingKey& ComfortVignette();  // narrow the view under hard thrust

  static bool ThrustTowardController(const PlayerSettings& s) { return s.Get(ThrustToward()) >= 0.5f; }
};

}  // namespace gf
