#include "flight/FollowTarget.h"

#include "engine/GameObject.h"
#include "engine/scene/SceneIO.h"

namespace gf {

void FollowTarget::OnEnable() { transform().SetPosition(target->position()); }

}  // namespace gf
