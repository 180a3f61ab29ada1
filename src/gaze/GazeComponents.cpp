/*
 * Gives the scene registry a string name for each of the kit's component types, in one function
 * that can be called repeatedly because the work hangs on a function-local static.
 */
#include "gaze/GazeComponents.h"

#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneIO.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"
#include "gaze/HoverHighlight.h"
#include "gaze/PanelFader.h"
#include "gaze/QuitDialog.h"
#include "gaze/Reticle.h"
#include "gaze/ScreenFader.h"
#include "gaze/SelectionBar.h"
#include "gaze/UiSounds.h"

// The fields of a type may point at components of other modules: those
// types are complete here too.
namespace gf {

void RegisterGazeComponents() {
  // The lambda runs only while this static is being initialised, so a second call finds it set and
  // registers nothing twice; the returned true exists just to give the static a value.
  static const bool done = [] {
    Registry::Register<GazeRaycaster>("GazeRaycaster");
    Registry::Register<HeadTracker>("HeadTracker");
    Registry::Register<GazeTarget>("GazeTarget");
    Registry::Register<HeadsetInput>("HeadsetInput");
    Registry::Register<HoverHighlight>("HoverHighlight");
    Registry::Register<PanelFader>("PanelFader");
    Registry::Register<QuitDialog>("QuitDialog");
    Registry::Register<Reticle>("Reticle");
    Registry::Register<ScreenFader>("ScreenFader");
    Registry::Register<SelectionBar>("SelectionBar");
    Registry::Register<UiSounds>("UiSounds");
    return true;
  }();
  (void)done;
}

}  // namespace gf
