/*
 * Declares the settings of looking and selecting, and bundles them with component registration,
 * sounds and the GazeKit into one Module. Each setting accessor declares its key on the first call
 * and returns the same reference afterwards. The module's first callback calls them all, so no key
 * has to wait for its first reader to be declared.
 */
#include "gaze/GazeModule.h"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.h"
#include "gaze/GazeComponents.h"
#include "gaze/GazeKit.h"

namespace gf {

namespace {
const SettingKey& Declared(SettingKey key) { return Settings::Declare(std::move(key)); }
}  // namespace

const SettingKey& GazeSettings::MouseSensitivity() {
  static const SettingKey& k = Declared(Settings::Number("mouseSensitivity", "mouse-sensitivity", "Mouse sensitivity",
                                                         0.25f, 4.f, 0.25f, 1.f, SettingShown::Times));
  return k;
}
const SettingKey& GazeSettings::InvertY() {
  static const SettingKey& k = Declared(Settings::OnOff("invertY", "invert-y", "Invert Y", false));
  return k;
}
const SettingKey& GazeSettings::GazeFillTime() {
  static const SettingKey& k = Declared(Settings::Number("gazeFillTime", "gaze-fill-time", "Gaze fill time", 1.f, 3.f,
                                                         0.25f, 2.f, SettingShown::Seconds));
  return k;
}
const SettingKey& GazeSettings::SelectByClick() {
  static const SettingKey& k = Declared(Settings::OnOff("selectByClick", "select-by-click", "Select by click", false));
  return k;
}
const SettingKey& GazeSettings::PointWith() {
  static const SettingKey& k =
      Declared(Settings::Choice("pointWith", "point-with", "Point with", {"head", "controller"}, 1));
  return k;
}
const SettingKey& GazeSettings::SnapTurn() {
  static const SettingKey& k =
      Declared(Settings::Choice("snapTurn", "snap-turn", "Stick turn", {"off", "smooth", "15", "30", "45", "90"}, 3));
  return k;
}
const SettingKey& GazeSettings::Haptics() {
  static const SettingKey& k = Declared(Settings::OnOff("haptics", "haptics", "Haptics", true));
  return k;
}

float GazeSettings::SnapTurnDegrees(const PlayerSettings& s) {
  // The setting holds an index into the choices listed in SnapTurn(), so this table must keep
  // their order and length. Rounding and clamping keep the index in range: 3 gives 30 degrees, 1
  // gives 0 for smooth, and a stray 7 becomes 5 and gives 90.
  static constexpr float kDegrees[] = {-1.f, 0.f, 15.f, 30.f, 45.f, 90.f};
  return kDegrees[std::clamp(static_cast<int>(std::lround(s.Get(SnapTurn()))), 0, 5)];
}

const Module& GazeModule() {
  // Built once, but its second callback attaches a new GazeKit to whichever runtime it is given,
  // so runtimes do not share gaze state.
  static const Module m{"gaze",
                        [] {
                          RegisterGazeComponents();
                          DeclareGazeClips();
                          // Called for their side effect: the first call declares the key, and the
                          // returned reference is dropped.
                          GazeSettings::MouseSensitivity();
                          GazeSettings::InvertY();
                          GazeSettings::GazeFillTime();
                          GazeSettings::SelectByClick();
                          GazeSettings::PointWith();
                          GazeSettings::SnapTurn();
                          GazeSettings::Haptics();
                        },
                        [](Runtime& runtime) { runtime.Attach(std::make_unique<GazeKit>()); }};
  return m;
}

}  // namespace gf
