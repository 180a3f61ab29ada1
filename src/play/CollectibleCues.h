// CollectibleCues: what the HUD tells the player about the collectibles of
// the level in play, beyond the count:
//   - a pointer at the edge of the view toward the nearest one still to get,
//     shown only while none is in view;
//   - a burst of light in its colour where one was just picked up;
//   - a short flash of the count label (larger, then back; tinted, then back);
//   - a soft whoosh when one the ship flies close by, fast, is left behind
//     (played as the gap starts to grow again, so a pick-up, which hides the
//     gem first, never whooshes).
// It only moves, scales and tints render data (the pointer's and the burst's
// objects, the label's scale and colour), so it changes nothing a trace or a
// record sees.
//
// Owned by the scene. The level's collectibles are the TriggerObjects below
// the level roster's entry for the run's level (LevelRun::levelNumber), looked up again
// when the level changes. Outside play (gameState other than 1) the pointer
// is hidden and a burst runs to its end.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class AudioSource;
class Camera;
class LevelRun;
class GameObject;
class LevelManager;
class MeshRenderer;
class Text;

class CollectibleCues : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(LevelRun*, gameManager) = nullptr;
  GF_FIELD(LevelManager*, levelManager) = nullptr;
  GF_FIELD(Camera*, view) = nullptr;           // the head camera: what is "in view"
  GF_FIELD(MeshRenderer*, pointer) = nullptr;  // an arrow mesh, pointing along its +Z
  GF_FIELD(float, pointerDistance) = 1.0f;     // metres ahead of the eye
  GF_FIELD(float, pointerOffset) = 0.3f;       // metres from the view's centre line, at that distance
  GF_FIELD(MeshRenderer*, burst) = nullptr;    // a "burst" renderer
  GF_FIELD(float, burstSize) = 1.2f;           // metres across at its widest
  GF_FIELD(float, burstSeconds) = 0.45f;
  GF_FIELD(Text*, countLabel) = nullptr;
  GF_FIELD(Color, flashColor){1.f, 0.85f, 0.3f, 1.f};
  GF_FIELD(float, flashSeconds) = 0.5f;
  GF_FIELD(AudioSource*, whoosh) = nullptr;
  GF_FIELD(float, whooshDistance) = 4.f;  // metres: closer than this counts as a pass
  GF_FIELD(float, whooshSpeed) = 6.f;     // metres a second it goes by at, at least

  void Update() override;
  GF_FIELDS_END;

 private:
  struct Tracked {
    GameObject* object;
    bool wasActive;
    Vec3 lastPosition;
    float gap = -1.f;     // from the eye last frame; -1 unknown
    Vec3 offset{0.f};     // from the eye last frame
    float closing = 0.f;  // metres a second it went by at, last frame
    bool armed = true;    // may whoosh on its next pass
  };
  void Listen(Tracked& t, Vec3 ear, float dt);
  void Track(int level);
  void Pick(Vec3 where);
  void Animate(float dt);
  void Point(bool playing);

  std::vector<Tracked> tracked_;
  int trackedLevel_ = -1;
  float burstAge_ = 1.f, flashAge_ = 1.f;  // 0 just started .. 1 over
  Vec3 burstAt_{0.f};
  Vec3 labelScale_{1.f};
  Color labelColor_{1.f};
  bool labelKnown_ = false;
};

}  // namespace gf
