/*
 * Does all its work at enable, when target must already be bound.
 */
#include "flight/FollowTarget.h"

#include "engine/GameObject.h"

namespace gf {

void FollowTarget::OnEnable() { transform().SetPosition(target->position()); }

}  // namespace gf
