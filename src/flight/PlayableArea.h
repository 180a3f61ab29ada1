// PlayableArea: the spherical boundary of the play space, on an object at its
// centre that also carries the boundary grid's renderer. Past
// `warningRadius` the grid and the warning sound fade in with the distance
// (t = 0 at the warning radius, 1 at the collision radius, unclamped beyond);
// past `collisionRadius` the ship is also pushed toward the centre with a
// constant force, every physics step.
//
// Owned by the scene, one per play area; driven by the engine alone. It never
// restarts a warning sound that is already playing, never scales its push by
// the step length, and a scene whose collision radius is not beyond its
// warning radius is refused when it loads (Validate), since t would divide by
// zero or run backwards.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class Rigidbody;
class AudioSource;
class Material;
class MeshRenderer;

class PlayableArea : public Component {
 public:
  float collisionRadius = 0.f;  // the push starts beyond it; grid and sound at full here
  float warningRadius = 0.f;    // the grid and sound appear beyond it
  float pushbackForce = 0.f;
  Rigidbody* playerRigidbody = nullptr;
  Transform* playerTransform = nullptr;
  AudioSource* audioSource = nullptr;
  Material* gridMaterial = nullptr;          // the grid renderer's own instance, taken in Awake
  MeshRenderer* materialRenderer = nullptr;  // on this object, taken in Awake

  void Awake() override;
  void FixedUpdate() override;

  // Scene loading: false, with `error` naming the field, unless
  // collisionRadius > warningRadius.
  bool Validate(std::string& error);

  template <class V>
  void Fields(V& v) {
    v("collisionRadius", collisionRadius);
    v("warningRadius", warningRadius);
    v("pushbackForce", pushbackForce);
    v("playerRigidbody", playerRigidbody, kRequired);
    v("playerTransform", playerTransform, kRequired);
    v("audioSource", audioSource, kRequired);
    // gridMaterial and materialRenderer are found on the object in Awake,
    // never set by a scene.
  }
};

}  // namespace gf
