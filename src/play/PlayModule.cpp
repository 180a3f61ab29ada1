/*
 * Pairs the declarations play needs with a step that gives a runtime its own GameState.
 */
#include "play/PlayModule.h"

#include "engine/Runtime.h"
#include "play/LevelRun.h"
#include "play/PlayComponents.h"

namespace gf {

const SettingKey& PlaySettings::PauseOnFocusLoss() {
  // The static makes the first call declare the setting; later calls return the same key.
  static const SettingKey& k =
      Settings::Declare(Settings::OnOff("pauseOnFocusLoss", "pause-on-focus-loss", "Pause when away", true));
  return k;
}

const Module& PlayModule() {
  static const Module m{"play",
                        [] {
                          RegisterPlayComponents();
                          DeclarePlayClips();
                          DeclarePlayMeshes();
                          // Called for its declaration alone; the returned key is dropped.
                          PlaySettings::PauseOnFocusLoss();
                        },
                        [](Runtime& runtime) { runtime.Attach(std::make_unique<GameState>()); }};
  return m;
}

}  // namespace gf
