#include "flight/Rotator.h"

#include "engine/GameObject.h"
#include "engine/SceneIO.h"
#include "engine/Time.h"

namespace gf {

void Rotator::Update() { transform().Rotate(rotationSpeed * Time::deltaTime()); }

GF_COMPONENT(Rotator);

}  // namespace gf
