// FollowTarget: puts its object at a target's world position each time it is
// enabled (a snap, not a follow: the object stays put when the target moves
// afterwards, until it is enabled again).
//
// Owned by the scene. It copies only the position, never rotation or scale.
#pragma once

#include "engine/Component.h"

namespace gf {

class FollowTarget : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(Transform*, target) = nullptr;

  void OnEnable() override;
  GF_FIELDS_END;
};

}  // namespace gf
