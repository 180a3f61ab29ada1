// QuitDialog: the platform's quit confirmation, as our own in-world panel: a
// question with a quit bar and a cancel bar. QuitDialog::Request() shows it
// in front of the view when a headset is present and does nothing otherwise
// (a desktop run with --no-headset), with the gaze on the cancel bar, so a
// hold already under way can never quit. Filling quit ends the program
// normally; cancel, or Cancel() (the back button), hides the panel.
//
// Lives on an always-active object of the scene, with `panel` (usually a
// child) inactive until asked; the bars are plain SelectionBars on the
// panel. It must never quit without the player's filled bar.
#pragma once

#include "engine/Component.h"

namespace gf {

class SelectionBar;
class PanelFader;

class QuitDialog : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(SelectionBar*, quitBar) = nullptr;
  GF_FIELD(SelectionBar*, cancelBar) = nullptr;
  GF_FIELD(GameObject*, panel) = nullptr;  // shown while asking
  GF_FIELD(Transform*, view) = nullptr;    // the panel is placed in front of it
  GF_FIELD(float, distance) = 3.f;

  static void Request();  // ask the player to confirm quitting
  static bool Showing();  // the question is up
  static void Cancel();   // take the question back, as the cancel bar does
  bool isShowing() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;

 private:
  void HandleQuitFilled();
  void HandleCancelFilled();
  void Show();
};

}  // namespace gf
