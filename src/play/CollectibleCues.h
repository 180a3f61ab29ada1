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
// the level roster's entry for GameManager::currentLevel, looked up again
// when the level changes. Outside play (gameState other than 1) the pointer
// is hidden and a burst runs to its end.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class AudioSource;
class Camera;
class GameManager;
class GameObject;
class LevelManager;
class MeshRenderer;
class Text;

class CollectibleCues : public Component {
 public:
  GameManager* gameManager = nullptr;
  LevelManager* levelManager = nullptr;
  Camera* view = nullptr;           // the head camera: what is "in view"
  MeshRenderer* pointer = nullptr;  // an arrow mesh, pointing along its +Z
  float pointerDistance = 1.0f;     // metres ahead of the eye
  float pointerOffset = 0.3f;       // metres from the view's centre line, at that distance
  MeshRenderer* burst = nullptr;    // a "burst" renderer
  float burstSize = 1.2f;           // metres across at its widest
  float burstSeconds = 0.45f;
  Text* countLabel = nullptr;
  Color flashColor{1.f, 0.85f, 0.3f, 1.f};
  float flashSeconds = 0.5f;
  AudioSource* whoosh = nullptr;
  float whooshDistance = 4.f;  // metres: closer than this counts as a pass
  float whooshSpeed = 6.f;     // metres a second it goes by at, at least

  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("gameManager", gameManager);
    v("levelManager", levelManager);
    v("view", view);
    v("pointer", pointer);
    v("pointerDistance", pointerDistance);
    v("pointerOffset", pointerOffset);
    v("burst", burst);
    v("burstSize", burstSize);
    v("burstSeconds", burstSeconds);
    v("countLabel", countLabel);
    v("flashColor", flashColor);
    v("flashSeconds", flashSeconds);
    v("whoosh", whoosh);
    v("whooshDistance", whooshDistance);
    v("whooshSpeed", whooshSpeed);
  }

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
