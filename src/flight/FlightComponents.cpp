/*
 * Ties flight component types to the names scene files use for them, inside the initialiser of a
 * local static, so the registrations run on the first call alone.
 */
#include "flight/FlightComponents.h"

#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneIO.h"
#include "flight/CameraController.h"
#include "flight/CameraShake.h"
#include "flight/FlightSounds.h"
#include "flight/FollowTarget.h"
#include "flight/GravitationalPull.h"
#include "flight/PerlinShake.h"
#include "flight/PlayableArea.h"
#include "flight/RandomRotator.h"
#include "flight/Rotator.h"
#include "flight/SpaceDust.h"
#include "flight/VelocityMarker.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"
#include "gaze/QuitDialog.h"
#include "gaze/Reticle.h"
#include "gaze/ScreenFader.h"
#include "gaze/SelectionBar.h"

// A field may point at a component of a layer below (the scene reader
// looks it up by its type): those types are complete here too.
namespace gf {

void RegisterFlightComponents() {
  // The language runs this initialiser once even if several threads make the first call together;
  // the others wait for it to finish.
  static const bool done = [] {
    // The string is what "type" must say in a scene file: after a rename here, files with the old
    // name fail to load as an unknown type.
    Registry::Register<CameraController>("CameraController");
    Registry::Register<CameraShake>("CameraShake");
    Registry::Register<FollowTarget>("FollowTarget");
    Registry::Register<GravitationalPull>("GravitationalPull");
    Registry::Register<PerlinShake>("PerlinShake");
    Registry::Register<PlayableArea>("PlayableArea");
    Registry::Register<RandomRotator>("RandomRotator");
    Registry::Register<Rotator>("Rotator");
    Registry::Register<VelocityMarker>("VelocityMarker");
    Registry::Register<SpaceDust>("SpaceDust");
    Registry::Register<FlightSounds>("FlightSounds");
    // WellHum is declared in FlightSounds.h, so it has no include of its own above.
    Registry::Register<WellHum>("WellHum");
    return true;
  }();
  (void)done;
}

}  // namespace gf
