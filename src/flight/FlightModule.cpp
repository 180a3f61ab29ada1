/*
 * Gathers the flight set-up into one module callback and declares the flight settings, each on the
 * first call to its accessor; later calls return the same key.
 */
#include "flight/FlightModule.h"

#include "flight/FlightComponents.h"

namespace gf {

const SettingKey& FlightSettings::CameraShake() {
  static const SettingKey& k = Settings::Declare(Settings::OnOff("cameraShake", "camera-shake", "Camera shake", true));
  return k;
}
const SettingKey& FlightSettings::ThrustToward() {
  // The order of the choices matters: index 0, "head", is the default, and ThrustTowardController
  // reads 0.5 or more, so index 1, as "controller".
  static const SettingKey& k =
      Settings::Declare(Settings::Choice("thrustToward", "thrust-toward", "Thrust toward", {"head", "controller"}, 0));
  return k;
}
const SettingKey& FlightSettings::ComfortVignette() {
  static const SettingKey& k =
      Settings::Declare(Settings::OnOff("comfortVignette", "comfort-vignette", "Comfort vignette", false));
  return k;
}

const Module& FlightModule() {
  static const Module m{"flight",
                        [] {
                          RegisterFlightComponents();
                          DeclareFlightClips();
                          DeclareFlightMeshes();
                          // Called only to declare the settings, which would otherwise not exist
                          // until their first use.
                          FlightSettings::CameraShake();
                          FlightSettings::ThrustToward();
                          FlightSettings::ComfortVignette();
                        },
                        nullptr};
  return m;
}

}  // namespace gf
