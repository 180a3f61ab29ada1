// The engine's own component types, registered for scene files. Their
// classes live with their systems (Render.h, Physics.h, Audio.h); the names
// here are the "type" strings scene files use.
#include "engine/Audio.h"
#include "engine/Physics.h"
#include "engine/Render.h"
#include "engine/SceneIO.h"

namespace gf {

GF_COMPONENT(MeshRenderer);
GF_COMPONENT(Camera);
GF_COMPONENT(Canvas);
GF_COMPONENT(CanvasGroup);
GF_COMPONENT(Text);
GF_COMPONENT(Image);
GF_COMPONENT(Rigidbody);
GF_COMPONENT(SphereCollider);
GF_COMPONENT(BoxCollider);
GF_COMPONENT(ConstantForce);
GF_COMPONENT(AudioSource);

}  // namespace gf
