/*
 * Passes a share request from a gaze bar to code that polls for it, through one pointer kept per
 * runtime to the enabled component. A filled bar stores the level number in asked_, TakeAsked
 * reads and clears it, and ShowResult writes the outcome back to the screen.
 */
#include "menus/ShareBest.h"

#include "engine/Runtime.h"
#include "engine/render/Render.h"
#include "gaze/SelectionBar.h"
#include "play/LevelRun.h"

namespace gf {

namespace {

// The run's finish screen, while it is up.
struct EnabledShare : System {
  ShareBest* share = nullptr;
};
ShareBest*& Enabled() { return Runtime::current().Get<EnabledShare>().share; }

}  // namespace

int ShareBest::TakeAsked() {
  ShareBest* s = Enabled();
  if (!s) return 0;
  const int level = s->asked_;
  s->asked_ = 0;
  return level;
}

void ShareBest::ShowResult(const std::string& words) {
  if (ShareBest* s = Enabled(); s && s->resultText) s->resultText->SetText(words);
}

void ShareBest::OnEnable() {
  Enabled() = this;
  asked_ = 0;
  if (resultText) resultText->SetText("");
  Connect(shareSlider->BarFilled, &ShareBest::HandleShareBarFilled);
}

void ShareBest::OnDisable() {
  // Another instance may have enabled itself since; only the current holder clears the pointer.
  if (Enabled() == this) Enabled() = nullptr;
}

void ShareBest::HandleShareBarFilled() { asked_ = gameManager->levelNumber(); }

}  // namespace gf
