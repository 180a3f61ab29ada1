// Placeholder bodies until the Bullet backend lands.
#include "engine/Physics.h"

namespace gf {
Rigidbody* Collider::attachedRigidbody() const { return GetComponent<Rigidbody>(); }
Vec3 Rigidbody::velocity() const { return Vec3(0.f); }
void Rigidbody::SetVelocity(Vec3) {}
Vec3 Rigidbody::angularVelocity() const { return Vec3(0.f); }
void Rigidbody::SetAngularVelocity(Vec3) {}
void Rigidbody::AddForce(Vec3) {}
// Reports a miss each time and leaves the hit argument as the caller set it, so its fields may be
// read only after a true result.
bool Physics::Raycast(const Ray&, float, RaycastHit&, uint32_t) { return false; }
void Physics::Step(float) {}
void Physics::Reset() {}
}  // namespace gf
