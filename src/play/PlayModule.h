// The level run as a module: its component types, the game's phase
// (GameState) as a system, and the settings of a level's run.
#pragma once

#include "engine/Module.h"
#include "engine/prefs/Settings.h"

namespace gf {

const Module& PlayModule();

struct PlaySettings {
  static const SettingKey& PauseOnFocusLoss();  // the window losing focus pauses a level
};

}  // namespace gf
