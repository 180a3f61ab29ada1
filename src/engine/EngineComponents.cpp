// The engine's own component types, registered for scene files. Their
// classes live with their systems (Render.h, Physics.h, Audio.h); the names
// here are the "type" strings scene files use. The registry makes this call
// itself before its first lookup.
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneIO.h"

namespace gf {

void RegisterEngineComponents() {
  static const bool done = [] {
    Registry::Register<MeshRenderer>("MeshRenderer");
    Registry::Register<Camera>("Camera");
    Registry::Register<Canvas>("Canvas");
    Registry::Register<CanvasGroup>("CanvasGroup");
    Registry::Register<Text>("Text");
    Registry::Register<Image>("Image");
    Registry::Register<Rigidbody>("Rigidbody");
    Registry::Register<SphereCollider>("SphereCollider");
    Registry::Register<BoxCollider>("BoxCollider");
    Registry::Register<ConstantForce>("ConstantForce");
    Registry::Register<AudioSource>("AudioSource");
    return true;
  }();
  (void)done;
}

}  // namespace gf
