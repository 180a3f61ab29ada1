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

constexpr float kTurnRate = 240.f;    // degrees per second: a brisk head turn
constexpr float kCruise = 22.f;       // careful: m/s it likes to travel at
constexpr float kBrake = 3.5f;        // careful: m/s^2 it plans to brake with
constexpr float kRaceSpeed = 40.f;    // racing: the most it asks for
constexpr float kRaceBrake = 7.f;     // racing: m/s^2 it plans to shed before a sharp turn
constexpr float kCornerSpeed = 3.f;   // racing: speed change it can make while passing a pick-up
constexpr float kCornerCut = 0.3f;    // racing: how far off a pick-up's centre its line may pass
constexpr float kLookAhead = 0.13f;   // racing: seconds before a sure pick-up it looks to the next leg
constexpr float kSureReach = 1.f;     // racing: a pass this close to a centre is a sure pick-up
constexpr float kRaceAlign = 0.5f;    // racing: cosine of the head's error at which it thrusts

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

// Into [-180, 180] in constant time, whatever angle a script left the head at.
float WrapAngle(float a) { return std::isfinite(a) ? std::remainder(a, 360.f) : 0.f; }

Autopilot g_autopilot;

}  // namespace

Autopilot& Autopilot::instance() { return g_autopilot; }

void Autopilot::Restart() {
  const Mode mode = mode_;
  *this = Autopilot();
  mode_ = mode;
  SetEnabled(true);
}

void Autopilot::Step(double frameTime) {
  const double dt = lastStepTime_ < 0 ? 0.0 : frameTime - lastStepTime_;
  lastStepTime_ = frameTime;
  Update(dt);
}

bool Autopilot::ParseMode(std::string_view name, Mode& mode) {
  if (name == "careful") {
    mode = Mode::Careful;
    return true;
  }
  if (name == "racing") {
    mode = Mode::Racing;
    return true;
  }
  return false;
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

// Looks at the bar and holds until it fills. True once it has filled for
// this autopilot: a bar's filled flag stays set after an earlier fill (the
// pause screen's resume bar, say), so a fill is a rise of its fill count.
bool Autopilot::FillBar(const std::string& path, double dt) {
  GameObject* o = Scene::Find(path);
  auto* bar = o ? o->GetComponent<SelectionBar>() : nullptr;
  if (!bar || !o->activeInHierarchy() || !bar->gazeable()) {
    SetTouch(false);
    barPath_.clear();
    return false;
  }
  if (barPath_ != path) {
    barPath_ = path;
    barFills_ = bar->fillCount();
    SetTouch(false);
  }
  if (bar->fillCount() != barFills_) {
    SetTouch(false);
    return true;
  }
  float yaw, pitch;
  if (AnglesToward(o->transform().position(), yaw, pitch)) TurnHeadTo(yaw, pitch, dt);
  auto* target = o->GetComponent<GazeTarget>();
  const bool gazed = target && Gaze::current() == target;
  SetTouch(gazed);
  return false;
}

void Autopilot::TrackCollectibles(double dt) {
  std::vector<Target> seen;
  Scene* s = Scene::active();
  if (s)
    for (auto& o : s->objects()) {
      if (!o->activeInHierarchy() || !o->GetComponent<TriggerObject>()) continue;
      Target t{o.get(), o->transform().position(), Vec3(0.f)};
      for (const Target& before : targets_)
        if (before.object == t.object && dt > 0.0) t.velocity = (t.position - before.position) / static_cast<float>(dt);
      seen.push_back(t);
    }
  targets_ = std::move(seen);
}

// The nearest collectible.
const Autopilot::Target* Autopilot::ChooseCareful(Vec3 p) const {
  const Target* best = nullptr;
  float bestD = 0.f;
  for (const Target& t : targets_) {
    const float d = math::Distance(t.position, p);
    if (!best || d < bestD) {
      best = &t;
      bestD = d;
    }
  }
  return best;
}

// The collectible that starts the shortest route over the next two, counted
// from where the ship's momentum carries it in a moment, so a pick-up behind
// it costs what turning round costs. It keeps to its choice unless another
// is clearly better, so it never dithers between two.
const Autopilot::Target* Autopilot::ChooseRacing(Vec3 p, Vec3 v) {
  constexpr float kCarry = 0.6f;  // seconds of momentum counted in the first leg
  const Vec3 ahead = p + v * kCarry;
  const Target* best = nullptr;
  const Target* kept = nullptr;
  float bestCost = 0.f, keptCost = 0.f;
  for (const Target& a : targets_) {
    float next = 0.f;
    bool any = false;
    for (const Target& b : targets_) {
      if (&b == &a) continue;
      const float d = math::Distance(a.position, b.position);
      if (!any || d < next) next = d;
      any = true;
    }
    const float cost = math::Distance(ahead, a.position) + 0.6f * next;
    if (!best || cost < bestCost) {
      best = &a;
      bestCost = cost;
    }
    if (a.object == chosen_) {
      kept = &a;
      keptCost = cost;
    }
  }
  if (kept && keptCost <= bestCost * 1.25f) best = kept;
  chosen_ = best ? best->object : nullptr;
  return best;
}

// The collectible nearest to `from`, leaving out `from` itself and `taken`.
const Autopilot::Target* Autopilot::NearestTo(const Target& from, const Target* taken) const {
  const Target* best = nullptr;
  float bestD = 0.f;
  for (const Target& b : targets_) {
    if (&b == &from || &b == taken) continue;
    const float d = math::Distance(b.position, from.position);
    if (!best || d < bestD) {
      best = &b;
      bestD = d;
    }
  }
  return best;
}

// The velocity to ask for on the way to `t`: straight through it, as fast as
// the turn after it allows. It never slows down to stop at a pick-up; it only
// arrives no faster than it can bend its path onto the next one. `taken` is a
// pick-up the ship is about to take anyway and no longer counts.
Vec3 Autopilot::RacingVelocity(const Target& t, Vec3 p, Vec3 v, const Target* taken) const {
  const Target* next = NearestTo(t, taken);
  // Lead a moving pick-up by the time it takes to get there.
  const float speed = glm::length(v);
  Vec3 aim = t.position;
  const float tGo = math::Distance(aim, p) / std::max(speed, 5.f);
  aim += t.velocity * std::min(tGo, 2.f);
  const Vec3 in = math::SafeNormalize(aim - p);
  float arrive = kRaceSpeed;
  if (next) {
    // Through the side of the pick-up nearest the next one: the line cuts
    // the corner by most of the reach.
    const Vec3 out = math::SafeNormalize(next->position - t.position);
    aim += out * kCornerCut;
    const float half = 0.5f * std::acos(std::clamp(glm::dot(in, out), -1.f, 1.f));
    arrive = std::min(kRaceSpeed, kCornerSpeed / std::max(std::sin(half), 0.05f));
  }
  const float dist = math::Distance(aim, p);
  const float ask = std::min(kRaceSpeed, std::sqrt(arrive * arrive + 2.f * kRaceBrake * dist));
  return t.velocity + math::SafeNormalize(aim - p) * ask;
}

// True when the ship, coasting as it is, takes `t` within a moment: then
// the head may already turn to the leg after it.
bool Autopilot::AboutToTake(const Target& t, Vec3 p, Vec3 v) {
  const Vec3 r = t.position - p;
  const Vec3 rel = v - t.velocity;
  const float rel2 = glm::dot(rel, rel);
  if (rel2 < 1e-4f) return false;
  const float when = glm::dot(r, rel) / rel2;
  if (when < 0.f || when > kLookAhead) return false;
  return glm::length(r - rel * when) < kSureReach;
}

void Autopilot::Fly(double dt) {
  if (!barPath_.empty()) {
    // Coming from the start bar: let go first, thrust needs a fresh press.
    barPath_.clear();
    SetTouch(false);
    return;
  }
  auto* gm = FindGameManager();
  GameObject* view = View();
  if (!Scene::active() || !gm || !view) return;
  GameObject* rig = view->parent() ? view->parent() : view;
  auto* body = rig->GetComponent<Rigidbody>();
  const Vec3 p = rig->transform().position();
  const Vec3 v = body ? body->velocity() : Vec3(0.f);

  TrackCollectibles(dt);
  const Target* t = mode_ == Mode::Racing ? ChooseRacing(p, v) : ChooseCareful(p);
  if (!t) {
    SetTouch(false);
    return;
  }
  Vec3 want;
  float threshold;
  if (mode_ == Mode::Racing) {
    const Target* after = AboutToTake(*t, p, v) ? NearestTo(*t, nullptr) : nullptr;
    want = after ? RacingVelocity(*after, p, v, t) : RacingVelocity(*t, p, v, nullptr);
    threshold = 0.3f;
  } else {
    const float dist = math::Distance(t->position, p);
    const float speed = std::min(kCruise, std::sqrt(2.f * kBrake * std::max(dist - 0.5f, 0.f)) + 1.f);
    want = t->velocity + math::SafeNormalize(t->position - p) * speed;
    threshold = 0.6f;
  }
  const Vec3 err = want - v;
  const bool thrust = glm::length(err) > threshold;
  const Vec3 aim = thrust ? view->transform().position() + err : t->position;
  float yaw, pitch;
  if (AnglesToward(aim, yaw, pitch)) TurnHeadTo(yaw, pitch, dt);
  // Thrust once the head is roughly where it wants to push.
  const Vec3 fwd = view->transform().forward();
  const bool aligned = thrust && glm::dot(fwd, math::SafeNormalize(err)) > (mode_ == Mode::Racing ? kRaceAlign : 0.8f);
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
  targets_.clear();
  chosen_ = nullptr;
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
