/*
 * Describes the engine as a module: one function that registers its component types, meshes and
 * settings. Each settings accessor declares its setting on the first call and returns the same key
 * afterwards, so game code and the module can call them in either order.
 */
#include "engine/EngineModule.h"

#include "engine/Mesh.h"
#include "engine/scene/Registry.h"

namespace gf {

const SettingKey& EngineSettings::Volume() {
  // The static makes Declare run once, however often the accessor is called.
  static const SettingKey& k = Settings::Declare(
      Settings::Number("volume", "volume", "Master volume", 0.f, 1.f, 0.1f, 1.f, SettingShown::Percent));
  return k;
}

const SettingKey& EngineSettings::EffectsVolume() {
  static const SettingKey& k = Settings::Declare(Settings::Number("effectsVolume", "effects-volume", "Effects volume",
                                                                  0.f, 1.f, 0.1f, 1.f, SettingShown::Percent));
  return k;
}

const SettingKey& EngineSettings::FieldOfView() {
  static const SettingKey& k = Settings::Declare(Settings::Number(
      "fieldOfView", "field-of-view", "Field of view (window)", 50.f, 100.f, 5.f, 75.f, SettingShown::Degrees));
  return k;
}
const SettingKey& EngineSettings::CanvasMegapixels() {
  static const SettingKey& k = Settings::Declare(Settings::Number(
      "canvasMegapixels", "canvas-megapixels", "Page resolution", 0.5f, 16.f, 0.5f, 2.f, SettingShown::Megapixels));
  return k;
}

const Module& EngineModule() {
  static const Module m{"engine",
                        [] {
                          RegisterEngineComponents();
                          DeclareEngineMeshes();
                          // Called only for the declaration; the returned keys are dropped.
                          // Without these calls a setting would stay undeclared until something
                          // first asked for it.
                          EngineSettings::Volume();
                          EngineSettings::EffectsVolume();
                          EngineSettings::FieldOfView();
                          EngineSettings::CanvasMegapixels();
                        },
                        nullptr};
  return m;
}

}  // namespace gf
