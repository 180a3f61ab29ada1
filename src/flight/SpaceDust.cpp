/*
 * Copies the body's velocity and the settings into the dust material each frame; Validate bounds
 * those settings.
 */
#include "flight/SpaceDust.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"

namespace gf {

void SpaceDust::Update() {
  auto* mesh = GetComponent<MeshRenderer>();
  if (!mesh) return;
  const Vec3 v = body ? body->velocity() : Vec3(0.f);
  Material& m = mesh->material();
  // Velocity goes in xyz and streak seconds in w: 50 units/s at 0.06 s spans 3 units.
  m.SetVector("_Velocity", Vec4(v, streakSeconds));
  m.SetFloat("_Count", static_cast<float>(count));
  m.SetFloat("_Box", box);
}

bool SpaceDust::Validate(std::string& error) {
  if (count < 0 || count > 100000) {
    error = "count must be between 0 and 100000, got " + std::to_string(count);
    return false;
  }
  // Negating the in-range test also refuses NaN, which fails both comparisons.
  if (!(box >= 1.f && box <= 1000.f)) {
    error = "box must be between 1 and 1000 metres";
    return false;
  }
  if (!(streakSeconds >= 0.f && streakSeconds <= 1.f)) {
    error = "streakSeconds must be between 0 and 1";
    return false;
  }
  return true;
}

}  // namespace gf
