// The gaze kit as a module: its component types, the gaze kit's system
// (GazeKit, the simulated headset), and the settings of looking and
// selecting.
#pragma once

#include "engine/Module.h"
#include "engine/prefs/Settings.h"

namespace gf {

const Module& GazeModule();

// The bars' sounds (GazeClips.cpp).
void DeclareGazeClips();

struct GazeSettings {
  static const SettingKey& MouseSensitivity();  // multiplier of the mouse's and stick's turn
  static const SettingKey& InvertY();           // mouse and stick up look down
  static const SettingKey& GazeFillTime();      // seconds a standard bar takes to fill
  static const SettingKey& SelectByClick();     // a press fills a gazed bar at once
  static const SettingKey& PointWith();         // head, controller (where one is tracked)
  static const SettingKey& SnapTurn();          // off, smooth, 15, 30, 45, 90 degrees a push of the stick
  static const SettingKey& Haptics();           // controllers pulse on a fill, a pick-up, the boundary

  static bool PointWithController(const PlayerSettings& s) { return s.Get(PointWith()) >= 0.5f; }
  // Degrees a snap turns; 0 for smooth turning, -1 for none.
  static float SnapTurnDegrees(const PlayerSettings& s);
};

}  // namespace gf
