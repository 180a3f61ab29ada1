// The level run as a module: its component types, the game's phase
// (GameState) as a system, the settings of a level's run, and the gem's
// mesh and sounds.
#pragma once

#include "engine/Module.h"
#include "engine/prefs/Settings.h"

namespace gf {

const Module& PlayModule();

// A pick-up's, a close pass's and a won level's sounds (PlayClips.cpp); the
// gem (PlayMeshes.cpp).
void DeclarePlayClips();
void DeclarePlayMeshes();

struct PlaySettings {
  static const SettingKey& PauseOnFocusLoss();  // the window losing focus pauses a level
};

}  // namespace gf
