#include "flight/GravitationalPull.h"

#include "engine/GameObject.h"
#include "engine/physics/Physics.h"

namespace gf {

void GravitationalPull::OnTriggerEnter(Collider& other) {
  if (other.gameObject().tag != "Player") return;
  // The ship's tagged collider sits on the object that carries its body; a
  // "Player" without a body leaves the reference empty and nothing is pulled.
  playerRigidbody = other.GetComponent<Rigidbody>();
  isPulling = true;
}

void GravitationalPull::OnTriggerStay(Collider& other) {
  if (!playerRigidbody) return;
  // Any staying collider drives the pull: in the game's scenes the ship is the
  // only body that flies through wells, so its offset is the one measured.
  directionVector = transform().position() - other.transform().position();
  playerRigidbody->AddForce(directionVector * gravity);
}

void GravitationalPull::OnTriggerExit(Collider&) { isPulling = false; }

}  // namespace gf
