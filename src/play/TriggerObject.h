// TriggerObject: a collectible. It registers with the GameManager each time
// it is enabled, and when the ship touches it (CameraController hands over
// the hit) it reports itself collected, plays its pick-up sound on the
// GameManager's audio source and hides its own object.
//
// Owned by the scene, on an object with a trigger collider below a level
// root. It never unregisters: a collected object still counts toward the
// level's total.
#pragma once

#include "engine/Component.h"

namespace gf {

class AudioClip;
class LevelRun;

class TriggerObject : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(int, points) = 0;  // configuration only
  GF_FIELD(const AudioClip*, audioClip) = nullptr;

  void ObjectHit();

  void Awake() override;
  void OnEnable() override;
  GF_FIELDS_END;

 private:
  LevelRun* gameManager = nullptr;
};

}  // namespace gf
