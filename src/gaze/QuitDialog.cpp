#include "gaze/QuitDialog.h"

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Trace.h"
#include "gaze/GazeKit.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/SelectionBar.h"

namespace gf {

void QuitDialog::Request() {
  const auto& dialogs = GazeKit::current().dialogs;
  if (!HeadsetDevice::present() || dialogs.empty()) return;
  dialogs.front()->Show();
}

bool QuitDialog::Showing() {
  const QuitDialog* first = GazeKit::First(GazeKit::current().dialogs);
  return first && first->isShowing();
}

void QuitDialog::Cancel() {
  if (Showing()) GazeKit::current().dialogs.front()->HandleCancelFilled();
}

bool QuitDialog::isShowing() const { return panel && panel->activeInHierarchy(); }

void QuitDialog::Awake() {
  // The question waits to be asked, whatever state the scene left it in.
  if (panel && panel != &gameObject()) panel->SetActive(false);
}

void QuitDialog::OnEnable() {
  GazeKit::current().dialogs.push_back(this);
  if (quitBar) Connect(quitBar->BarFilled, &QuitDialog::HandleQuitFilled);
  if (cancelBar) Connect(cancelBar->BarFilled, &QuitDialog::HandleCancelFilled);
}

void QuitDialog::OnDisable() { GazeKit::Leave(GazeKit::current().dialogs, this); }

void QuitDialog::Show() {
  if (!panel || panel == &gameObject()) return;
  if (view) {
    const Vec3 ahead = view->forward();
    panel->transform().SetPosition(view->position() + ahead * distance);
    // The panel's front faces -Z, so looking along the view faces it back.
    panel->transform().SetRotation(math::LookRotation(ahead, math::Up()));
    // Slid so the gaze lands on cancel: the safe answer is the one a stray
    // hold would give.
    if (cancelBar) {
      const Vec3 off = cancelBar->transform().position() - panel->transform().position();
      panel->transform().SetPosition(panel->transform().position() - off + ahead * glm::dot(off, ahead));
    }
  }
  panel->SetActive(true);
  Trace::Emit("quitDialog", "");
}

void QuitDialog::HandleQuitFilled() {
  Trace::Emit("quit", "");
  Application::Quit();
}

void QuitDialog::HandleCancelFilled() {
  if (panel && panel != &gameObject()) panel->SetActive(false);
}

}  // namespace gf
