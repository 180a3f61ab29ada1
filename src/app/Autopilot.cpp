#include "app/Autopilot.h"

#include "app/InputScript.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/physics/Physics.h"
#include "game/GameManager.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/SelectionBar.h"
#include "play/LevelManager.h"
#include "play/TriggerObject.h"

namespace gf {

namespace {

constexpr float kTurnRate = 240.f;  // degrees per second: a brisk head turn
constexpr float kCruise = 22.f;     // careful: m/s it likes to travel at
constexpr float kBrake = 3.5f;      // careful: m/s^2 it plans to brake with

// Racing. Thrust along the ship's motion adds only 6.4 m/s^2 while thrust
// across it brakes hard (the ship's counter-force), so speed is dear to win
// and cheap to lose: the racer keeps its thrust close to its motion and
// bends the path only as much as the next pick-up needs. The values were
// tuned over the prepared levels and several seeds for the best worst time.
constexpr float kRaceSpeed = 56.f;    // the most it ever asks for
constexpr float kRaceBrake = 7.8f;    // m/s^2 it plans to shed before a sharp turn
constexpr float kCornerSpeed = 3.9f;  // speed change it can make while passing a pick-up
constexpr float kCornerCut = 0.34f;   // how far off a pick-up's centre its line passes, toward the next
constexpr float kLookAhead = 0.55f;   // seconds before a sure pick-up it turns to the leg after it
constexpr float kSureReach = 0.3f;    // a pass this close to a centre is a sure pick-up
constexpr float kRaceAlign = 0.17f;   // cosine of the head's error from the push at which it thrusts
constexpr float kMinClosing = 4.f;    // m/s of closing speed below which it steers by velocity error
constexpr float kNavGain = 3.3f;      // proportional navigation's gain
constexpr float kPush = 10.8f;        // m/s^2 of push it plans with

GameObject* View() {
  Scene* s = SceneManager::current();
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

}  // namespace

Autopilot& Autopilot::instance() { return Runtime::current().Get<Autopilot>(); }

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
  Scene* s = SceneManager::current();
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
  Scene* s = SceneManager::current();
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
const Autopilot::Target* Autopilot::ChooseCareful(Vec3 p) const { return Nearest(p, nullptr, nullptr); }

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
    const Target* b = Nearest(a.position, &a, nullptr);
    const float next = b ? math::Distance(a.position, b->position) : 0.f;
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

// The collectible nearest to `point`, leaving out `skip` and `skip2`; the
// first in scene order of those equally near.
const Autopilot::Target* Autopilot::Nearest(Vec3 point, const Target* skip, const Target* skip2) const {
  const Target* best = nullptr;
  float bestD = 0.f;
  for (const Target& b : targets_) {
    if (&b == skip || &b == skip2) continue;
    const float d = math::Distance(b.position, point);
    if (!best || d < bestD) {
      best = &b;
      bestD = d;
    }
  }
  return best;
}

// The collectible nearest to `from`, leaving out `from` itself and `taken`.
const Autopilot::Target* Autopilot::NearestTo(const Target& from, const Target* taken) const {
  return Nearest(from.position, &from, taken);
}

// Which way to push on the way to `t`: through it, toward the side nearest
// the next pick-up, as fast as the turn after it allows. It never slows to
// stop at a pick-up; it only arrives no faster than it can bend its path
// onto the next one. Closing in, it steers by proportional navigation
// (thrust along the motion, bent by what nulls the miss at the closest
// approach); slow, or moving away, by the error of its velocity. `taken` is
// a pick-up the ship is about to take anyway and no longer counts.
Vec3 Autopilot::RacingPush(const Target& t, Vec3 p, Vec3 v, const Target* taken) const {
  const Target* next = NearestTo(t, taken);
  // Lead a moving pick-up by the time it takes to get there.
  Vec3 aim = t.position;
  aim += t.velocity * std::min(math::Distance(aim, p) / std::max(glm::length(v), 5.f), 2.f);
  const Vec3 in = math::SafeNormalize(aim - p);
  float arrive = kRaceSpeed;
  if (next) {
    const Vec3 out = math::SafeNormalize(next->position - t.position);
    aim += out * kCornerCut;
    const float half = 0.5f * std::acos(std::clamp(glm::dot(in, out), -1.f, 1.f));
    arrive = std::min(kRaceSpeed, kCornerSpeed / std::max(std::sin(half), 0.05f));
  }
  const Vec3 r = aim - p;
  const float dist = glm::length(r);
  const float ask = std::min(kRaceSpeed, std::sqrt(arrive * arrive + 2.f * kRaceBrake * dist));
  const Vec3 rel = v - t.velocity;
  const float closing = dist > 1e-3f ? glm::dot(r, rel) / dist : 0.f;
  if (closing < kMinClosing) return t.velocity + math::SafeNormalize(r) * ask - v;
  const float tGo = dist / closing;
  const Vec3 miss = r - rel * tGo;
  const Vec3 bend = miss * (kNavGain / (tGo * tGo));
  const float b = glm::length(bend);
  // Too fast for the turn after it: shed speed instead of adding it.
  const float along = closing > ask + 1.f ? -kPush : std::sqrt(std::max(kPush * kPush - b * b, 0.f));
  return bend + math::SafeNormalize(rel) * along;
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
  if (!SceneManager::current() || !gm || !view) return;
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
  // Where to push, how much error is worth a push, and how near the head
  // must be to that direction before it thrusts.
  Vec3 push;
  float threshold, align;
  if (mode_ == Mode::Racing) {
    const Target* after = AboutToTake(*t, p, v) ? NearestTo(*t, nullptr) : nullptr;
    push = after ? RacingPush(*after, p, v, t) : RacingPush(*t, p, v, nullptr);
    threshold = 0.3f;
    align = kRaceAlign;
  } else {
    const float dist = math::Distance(t->position, p);
    const float speed = std::min(kCruise, std::sqrt(2.f * kBrake * std::max(dist - 0.5f, 0.f)) + 1.f);
    push = t->velocity + math::SafeNormalize(t->position - p) * speed - v;
    threshold = 0.6f;
    align = 0.8f;
  }
  const bool thrust = glm::length(push) > threshold;
  const Vec3 aim = thrust ? view->transform().position() + push : t->position;
  float yaw, pitch;
  if (AnglesToward(aim, yaw, pitch)) TurnHeadTo(yaw, pitch, dt);
  const Vec3 fwd = view->transform().forward();
  const bool aligned = thrust && glm::dot(fwd, math::SafeNormalize(push)) > align;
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
  if (GameManager::gameState() == GameManager::kPlaying) {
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
      if (!HeadsetDevice::present()) {
        // No headset, no quit question to answer: the game ends as it does
        // when a player closes its window.
        Trace::Emit("quit", "");
        Application::Quit();
        return;
      }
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
