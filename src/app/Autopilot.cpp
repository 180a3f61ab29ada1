#include "app/Autopilot.h"

#include "app/InputScript.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Physics.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/SelectionBar.h"
#include "play/GameManager.h"
#include "play/LevelManager.h"
#include "play/TriggerObject.h"

namespace gf {

namespace {

constexpr float kTurnRate = 240.f;  // degrees per second: a brisk head turn
constexpr float kCruise = 22.f;     // m/s the autopilot likes to travel at
constexpr float kBrake = 3.5f;      // m/s^2 it plans to brake with

GameObject* View() {
  Scene* s = Scene::active();
  if (!s) return nullptr;
  for (auto& o : s->objects())
    if (o->activeInHierarchy() && o->GetComponent<GazeRaycaster>()) return o.get();
  return nullptr;
}

GameManager* FindGameManager() {
  GameObject* o = Scene::FindWithTag("GameManager");
  return o ? o->GetComponent<GameManager>() : nullptr;
}

float WrapAngle(float a) {
  while (a > 180.f) a -= 360.f;
  while (a < -180.f) a += 360.f;
  return a;
}

Autopilot g_autopilot;

}  // namespace

Autopilot& Autopilot::instance() { return g_autopilot; }

void Autopilot::Restart() {
  *this = Autopilot();
  SetEnabled(true);
}

void Autopilot::Step(double frameTime) {
  const double dt = lastStepTime_ < 0 ? 0.0 : frameTime - lastStepTime_;
  lastStepTime_ = frameTime;
  Update(dt);
}

bool Autopilot::AnglesToward(Vec3 worldPoint, float& yaw, float& pitch) {
  Scene* s = Scene::active();
  std::string unused;
  return s && LookAtPointAngles(*s, worldPoint, yaw, pitch, unused);
}

void Autopilot::SetEnabled(bool on) {
  if (enabled_ && !on) SetTouch(false);
  enabled_ = on;
}

void Autopilot::SetTouch(bool held) {
  if (held && !touch_ && releaseFrames_ > 0) return;  // a fresh press needs a release first
  if (!held && touch_) releaseFrames_ = 3;
  touch_ = held;
  HeadsetDevice::SetTouchpad(held);
}

void Autopilot::TurnHeadTo(float yaw, float pitch, double dt) {
  const float step = kTurnRate * static_cast<float>(dt);
  const float dy = WrapAngle(yaw - HeadsetDevice::yaw());
  const float dp = pitch - HeadsetDevice::pitch();
  const float len = std::sqrt(dy * dy + dp * dp);
  if (len <= step) {
    HeadsetDevice::SetHead(yaw, pitch);
  } else {
    HeadsetDevice::SetHead(WrapAngle(HeadsetDevice::yaw() + dy * step / len), HeadsetDevice::pitch() + dp * step / len);
  }
}

// Looks at the bar and holds until it fills. True once it has filled.
bool Autopilot::FillBar(const std::string& path, double dt) {
  GameObject* o = Scene::Find(path);
  auto* bar = o ? o->GetComponent<SelectionBar>() : nullptr;
  if (!bar || !o->activeInHierarchy() || !bar->gazeable()) {
    SetTouch(false);
    return false;
  }
  if (barPath_ != path) {
    barPath_ = path;
    SetTouch(false);
  }
  float yaw, pitch;
  if (AnglesToward(o->transform().position(), yaw, pitch)) TurnHeadTo(yaw, pitch, dt);
  auto* target = o->GetComponent<GazeTarget>();
  const bool gazed = target && Gaze::current() == target;
  if (bar->barFilled()) {
    SetTouch(false);
    return true;
  }
  SetTouch(gazed);
  return false;
}

void Autopilot::Fly(double dt) {
  if (!barPath_.empty()) {
    // Coming from the start bar: let go first, thrust needs a fresh press.
    barPath_.clear();
    SetTouch(false);
    return;
  }
  Scene* s = Scene::active();
  auto* gm = FindGameManager();
  GameObject* view = View();
  if (!s || !gm || !view) return;
  GameObject* rig = view->parent() ? view->parent() : view;
  auto* body = rig->GetComponent<Rigidbody>();

  // The nearest collectible still in the level.
  const Vec3 p = rig->transform().position();
  Vec3 best(0.f);
  float bestD = 1e30f;
  const GameObject* bestObj = nullptr;
  for (auto& o : s->objects()) {
    if (!o->activeInHierarchy()) continue;
    if (!o->GetComponent<TriggerObject>()) continue;
    const float d = math::Distance(o->transform().position(), p);
    if (d < bestD) {
      bestD = d;
      best = o->transform().position();
      bestObj = o.get();
    }
  }
  // Collectibles on movers drift: steer in the target's own frame, with its
  // velocity read off its last two positions, as an eye would.
  Vec3 targetVel(0.f);
  if (bestObj == lastTarget_ && dt > 0.0) targetVel = (best - lastTargetPos_) / static_cast<float>(dt);
  lastTarget_ = bestObj;
  lastTargetPos_ = best;
  if (bestD >= 1e29f) {
    SetTouch(false);
    return;
  }
  const Vec3 v = body ? body->velocity() : Vec3(0.f);
  const Vec3 toT = best - p;
  const float speed = std::min(kCruise, std::sqrt(2.f * kBrake * std::max(bestD - 0.5f, 0.f)) + 1.f);
  const Vec3 want = targetVel + math::SafeNormalize(toT) * speed;
  const Vec3 err = want - v;
  const float errLen = glm::length(err);

  float yaw, pitch;
  const bool thrust = errLen > 0.6f;
  const Vec3 aim = thrust ? view->transform().position() + err : best;
  if (AnglesToward(aim, yaw, pitch)) TurnHeadTo(yaw, pitch, dt);
  // Thrust once the head is roughly where it wants to push.
  const Vec3 fwd = view->transform().forward();
  const bool aligned = thrust && glm::dot(fwd, math::SafeNormalize(err)) > 0.8f;
  SetTouch(aligned);
}

void Autopilot::Update(double dt) {
  if (releaseFrames_ > 0 && !touch_) --releaseFrames_;
  if (backCooldown_ > 0) --backCooldown_;
  if (!enabled_) return;
  auto* gm = FindGameManager();
  if (maxLevels_ == 0 && gm && gm->levelManager) maxLevels_ = static_cast<int>(gm->levelManager->level.size());

  // The quit dialog takes precedence: answer it.
  if (GameObject* q = Scene::Find("/QuitDialog"); q && q->activeInHierarchy()) {
    const bool done = quitWhenDone && maxLevels_ > 0 && levelsFinished_ >= maxLevels_;
    FillBar(done ? "/QuitDialog/QuitBar" : "/QuitDialog/CancelBar", dt);
    return;
  }
  if (Time::timeScale() == 0.f) {  // paused: resume
    FillBar("/Screens/Pause/ResumeBar", dt);
    return;
  }
  if (GameManager::gameState == 1) {
    Fly(dt);
    return;
  }
  if (GameObject* f = Scene::Find("/Screens/Finish"); f && f->activeInHierarchy()) {
    if (gm && gm->currentLevel != lastFinishedLevel_) {
      lastFinishedLevel_ = gm->currentLevel;
      ++levelsFinished_;
      nextLevel_ = gm->currentLevel + 1;
    }
    FillBar("/Screens/Finish/MenuBar", dt);
    return;
  }
  if (GameObject* st = Scene::Find("/Screens/Start"); st && st->activeInHierarchy()) {
    FillBar("/Screens/Start/StartBar", dt);
    return;
  }
  const bool done = maxLevels_ > 0 && nextLevel_ > maxLevels_;
  if (GameObject* ls = Scene::Find("/Menus/LevelSelect"); ls && ls->activeInHierarchy()) {
    FillBar(done ? "/Menus/LevelSelect/BackBar" : "/Menus/LevelSelect/Level" + std::to_string(nextLevel_), dt);
    return;
  }
  if (GameObject* ms = Scene::Find("/Menus/Start"); ms && ms->activeInHierarchy()) {
    if (done && quitWhenDone) {
      SetTouch(false);
      if (backCooldown_ <= 0) {
        HeadsetDevice::PressBack();
        backCooldown_ = 90;  // a person waits for the dialog before pressing again
      }
      return;
    }
    FillBar("/Menus/Start/LevelSelectBar", dt);
    return;
  }
  SetTouch(false);
}

}  // namespace gf
