// The menus as a module: their component types (the settings panel's rows
// name the keys the other modules declare).
#pragma once

#include "engine/Module.h"

namespace gf {

const Module& MenuModule();

// The menus' ambient pad (MenuClips.cpp).
void DeclareMenuClips();

}  // namespace gf
