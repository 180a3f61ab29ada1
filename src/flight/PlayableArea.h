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
  GF_FIELDS_BEGIN;
  GF_FIELD(float, collisionRadius) = 0.f;  // the push starts beyond it; grid and sound at full here
  GF_FIELD(float, warningRadius) = 0.f;    // the grid and sound appear beyond it
  GF_FIELD(float, pushbackForce) = 0.f;
  GF_REQUIRED(Rigidbody*, playerRigidbody) = nullptr;
  GF_REQUIRED(Transform*, playerTransform) = nullptr;
  GF_REQUIRED(AudioSource*, audioSource) = nullptr;
  GF_FIELDS_END;
  // Found on the object in Awake, never set by a scene.
  Material* gridMaterial = nullptr;          // the grid renderer's own instance, taken in Awake
  MeshRenderer* materialRenderer = nullptr;  // on this object, taken in Awake

  void Awake() override;
  void FixedUpdate() override;

  // Scene loading: false, with `error` naming the field, unless
  // collisionRadius > warningRadius.
  bool Validate(std::string& error);
};

}  // namespace gf
