// ShareBest: "Share my best" on the finish screen. Filling `shareSlider`
// asks the runner to hand the best run of the level just flown to a friend
// (the page copies a `#ghost=` link, the window copies the ghost code); the
// runner takes the ask once a frame (TakeAsked) and says how it went
// (ShowResult), which `resultText` shows until the screen goes.
//
// Owned by the scene, on the finish screen. The asks belong to the run (its
// runtime), through the one enabled ShareBest.
#pragma once

#include <string>

#include "engine/Component.h"

namespace gf {

class LevelRun;
class SelectionBar;
class Text;

class ShareBest : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(SelectionBar*, shareSlider) = nullptr;
  GF_FIELD(Text*, resultText) = nullptr;  // optional
  GF_REQUIRED(LevelRun*, gameManager) = nullptr;

  // The level whose best run the player asked to share since the last take,
  // or 0.
  static int TakeAsked();
  static void ShowResult(const std::string& words);

  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;

 private:
  void HandleShareBarFilled();
  int asked_ = 0;
};

}  // namespace gf
