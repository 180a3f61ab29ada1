// SelectionBar: a bar the player fills by looking at it with the touchpad
// held. It fills in real time (so it works while the game is paused) over
// `duration` seconds, empties when the touchpad is released or the gaze
// leaves, and when full raises BarFilled once and shows empty again. It does
// not fill again until the touchpad has been released or the gaze has left,
// so one long hold never fires a bar twice.
//
// Only a press that began while the bar showed fills it: a hold carried
// over from the panel before, or from play, never chooses for the player.
// A bar shows while it is active and its panel is not fully transparent, so
// a press made during the panel's fade-in counts; the bar fills from the
// moment the panel is fully faded in (gazeable).
//
// The bar's object carries a GazeTarget (and a collider on a gaze layer).
// A bar linked to a PanelFader (`panel`) can be gazed at only while that
// panel is visible.
//
// Owned by its object; listeners subscribe to BarFilled. It must never act
// on what the bar means: it only fills and reports.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"

namespace gf {

class Image;
class PanelFader;
class HeadsetInput;
class GazeTarget;

class SelectionBar : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, duration) = 2.f;           // seconds of real time to fill
  GF_FIELD(Image*, fillImage) = nullptr;     // shows the fill (fillAmount)
  GF_FIELD(PanelFader*, panel) = nullptr;    // optional: gazeable only while visible
  GF_FIELD(HeadsetInput*, input) = nullptr;  // the headset; the active one when unset
  // Played on the bar's own AudioSource, if it has one, as a fill starts.
  GF_FIELD(const class AudioClip*, tick) = nullptr;

  Event<SelectionBar> BarFilled;

  float fill() const { return fill_; }  // 0..1 of the current hold
  // Real seconds this bar takes to fill now: `duration` scaled by the
  // player's gaze fill time (a standard 2 s bar takes exactly that long),
  // or 0 when the player selects by click.
  float fillTime() const;
  bool barFilled() const { return filled_; }  // since the last WaitUntilFilled
  int fillCount() const { return fills_; }    // fills since the scene loaded
  bool gazeable() const;
  bool shown() const;  // a press begun now may fill the bar once it is gazeable

  // Clears the filled state, then resumes each frame until the bar has been
  // filled again.
  Routine WaitUntilFilled();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  GazeTarget* target_ = nullptr;
  void Empty();
  void Show();
  double elapsed_ = 0.0;  // real seconds of the current hold
  float fill_ = 0.f;
  bool filled_ = false;
  bool needsRelease_ = false;
  bool wasHeld_ = false;      // the touchpad at this bar's last look
  bool pressCounts_ = false;  // the current press began while the bar was shown
  int fills_ = 0;
};

}  // namespace gf
