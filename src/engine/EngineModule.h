// The engine as a module: its component types (Transform, Camera, ...) and
// the settings of what the engine plays and draws (the audio volumes, the
// window's field of view, the page's resolution).
#pragma once

#include "engine/Module.h"
#include "engine/prefs/Settings.h"

namespace gf {

const Module& EngineModule();

struct EngineSettings {
  static const SettingKey& Volume();            // master, 0..1
  static const SettingKey& EffectsVolume();     // every sound but the fanfare, 0..1
  static const SettingKey& FieldOfView();       // vertical, degrees; the desktop window only
  static const SettingKey& CanvasMegapixels();  // the page's canvas is drawn at most this big
};

}  // namespace gf
