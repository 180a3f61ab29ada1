// ShareBest: "Share my best" on the finish screen. Filling `shareSlider`
// asks the runner to hand the best run of the level just flown to a friend
// (the page copies a `#ghost=` link, the window copies the ghost code); the
// runner takes the ask once a frame (TakeAsked) and says how it went
// (ShowResult), which `resultText` shows until the screen goes.
//
// Owned by the scene, on the finish screen. The asks belong to the thread's
// run, through the one enabled ShareBest.
#pragma once

#include <string>

#include "engine/Component.h"

namespace gf {

class GameManager;
class SelectionBar;
class Text;

class ShareBest : public Component {
 public:
  SelectionBar* shareSlider = nullptr;
  Text* resultText = nullptr;  // optional
  GameManager* gameManager = nullptr;

  // The level whose best run the player asked to share since the last take,
  // or 0.
  static int TakeAsked();
  static void ShowResult(const std::string& words);

  void OnEnable() override;
  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    v("shareSlider", shareSlider, kRequired);
    v("resultText", resultText);
    v("gameManager", gameManager, kRequired);
  }

 private:
  void HandleShareBarFilled();
  int asked_ = 0;
};

}  // namespace gf
