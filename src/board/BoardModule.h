// The world's board as a module: the settings that connect the game to a
// board, with the name rules shared with the server.
#pragma once

#include "engine/Module.h"
#include "engine/prefs/Settings.h"

namespace gf {

const Module& BoardModule();

struct BoardSettings {
  static const TextSettingKey& Server();      // the board's address; empty: offline
  static const TextSettingKey& PlayerName();  // the name the board shows
};

}  // namespace gf
