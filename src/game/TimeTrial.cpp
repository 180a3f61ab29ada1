#include "game/TimeTrial.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "flight/CameraController.h"
#include "flight/GravitationalPull.h"
#include "flight/PlayableArea.h"
#include "game/RunRecording.h"
#include "play/Board.h"
#include "play/GameTimer.h"
#include "play/HighScoreManager.h"

namespace gf {

namespace {
// One warning per stored ghost and reason for the whole run of the program,
// not one per level run: scene reloads build a new TimeTrial, so this lives
// with the runtime instead.
struct GhostWarnings : System {
  std::set<std::string> given;
};
std::set<std::string>& Warned() { return Runtime::current().Get<GhostWarnings>().given; }
}  // namespace

ShipLimits TimeTrial::LimitsOf(const Scene& scene, float interval) {
  // Summed as if every push could act at once and in one direction: a bound,
  // never a prediction. Thrust is strongest against the motion (its scalar
  // reaches 2 ^ thrustPower), and it is applied as force * step.
  float thrust = 0.f, braking = 0.f, pull = 0.f, push = 0.f, mass = 1.f;
  bool flies = false;
  for (const auto& o : scene.objects()) {
    if (const auto* c = o->GetComponent<CameraController>()) {
      flies = true;
      if (const auto* body = o->GetComponent<Rigidbody>()) mass = std::max(body->mass, 1e-3f);
      thrust = std::max(thrust, c->thrust * std::pow(2.f, c->thrustPower) * interval);
      braking = std::max(braking, c->negativeSpeedMultiplier * interval);
    }
    if (const auto* g = o->GetComponent<GravitationalPull>()) {
      float reach = 0.f;  // the pull grows with the distance from the centre, up to the trigger's edge
      if (const auto* sphere = o->GetComponent<SphereCollider>()) {
        const Vec3 scale = glm::abs(o->transform().lossyScale());
        reach = sphere->radius * std::max({scale.x, scale.y, scale.z});
      }
      pull += std::abs(g->gravity) * reach;
    }
    if (const auto* a = o->GetComponent<PlayableArea>()) push = std::max(push, std::abs(a->pushbackForce));
  }
  if (!flies) {
    // No ship controller: a scene built for a test, whose ghosts are moved
    // by hand. Only the checks of time apply.
    constexpr float kAny = std::numeric_limits<float>::infinity();
    return {kAny, kAny};
  }
  return {(thrust + pull + push) / mass, braking / mass};
}

void TimeTrial::Start() {
  HideGhosts();
  if (splitText) splitText->gameObject().SetActive(false);
}

std::optional<GhostRun> TimeTrial::Load(const std::string& key, bool mustMatchBest) {
  const std::string bytes = Prefs::GetBlob(key);
  if (bytes.empty()) return std::nullopt;  // none, or a best time that has none
  GhostRun run;
  std::string why;
  if (!GhostRun::Decode(bytes, run, why)) {
    // why stays as Decode put it
  } else if (run.level != level_) {
    why = "it belongs to level " + std::to_string(run.level);
  } else if (mustMatchBest && run.finishTime != bestTimeBefore_) {
    why = fmt::format("it is of a {:.2f} run, not of the best time {:.2f}", run.finishTime, bestTimeBefore_);
  } else if (const std::string bad = run.Unflyable(LimitsOf(gameObject().scene(), run.interval)); !bad.empty()) {
    why = "no game could fly it: " + bad;
  } else {
    return run;
  }
  if (Warned().insert(key + "\n" + why).second) Debug::Warning("ignoring the stored ghost \"" + key + "\": " + why);
  return std::nullopt;
}

// A board's record raced this session flies as the rival in place of a
// friend's, named above it.
void TimeTrial::LoadRecordRival() {
  const Board* board = Board::Find();
  const RecordRival* record = board ? board->recordRival(level_) : nullptr;
  if (rivalName && !record && !rivalName->text().empty()) rivalName->SetText("");
  if (!record) return;
  GhostRun run;
  std::string why;
  if (!GhostRun::FromCode(record->ghostCode, run, why) || run.level != level_) {
    Debug::Warning("cannot race the board's record: " + (why.empty() ? "it is of another level" : why));
    return;
  }
  if (const std::string bad = run.Unflyable(LimitsOf(gameObject().scene(), run.interval)); !bad.empty()) {
    Debug::Warning("cannot race the board's record: no game could fly it: " + bad);
    return;
  }
  rival_ = std::move(run);
  raceRecord_ = true;
  if (rivalName) rivalName->SetText(fmt::format("{} {:.2f}", record->player, record->seconds));
}

void TimeTrial::BeginRun(int level) {
  level_ = level;
  playing_ = true;
  recording_ = true;
  tooLong_ = false;
  lastPickup_ = 0;
  samples_.clear();
  splits_.clear();
  samples_.reserve(4096);
  splits_.reserve(64);
  splitHideAt_ = -1.0;
  HighScoreManager::CountAttempt(level);
  bestTimeBefore_ = HighScoreManager::GetHighScore(level);
  best_ = bestTimeBefore_ > 0.f ? Load(HighScoreManager::GhostKey(level), true) : std::nullopt;
  rival_ = Load(HighScoreManager::RivalGhostKey(level), false);
  raceRecord_ = false;
  LoadRecordRival();
  if (finishDifferenceText) finishDifferenceText->SetText("");
  if (splitText) splitText->gameObject().SetActive(false);
  if (ghost && best_) {
    Place(ghost, &*best_, 0.f, ghostAlpha_);
    ghost->SetActive(true);
  }
  if (rival && rival_) {
    Place(rival, &*rival_, 0.f, rivalAlpha_);
    rival->SetActive(true);
  }
}

void TimeTrial::FixedUpdate() {
  if (!recording_ || !ship) return;
  if (samples_.size() >= GhostRun::kMaxSamples) {
    // Longer than a ghost may be: the time still counts, the flight is let go.
    recording_ = false;
    tooLong_ = true;
    samples_ = {};
    return;
  }
  samples_.push_back({ship->position(), ship->rotation()});
}

void TimeTrial::Update() {
  // A record asked for on the start screen may arrive after the start: it
  // joins the run where its own run was at this time.
  if (playing_ && !raceRecord_ && rival && Board::Find() && Board::Find()->recordRival(level_)) {
    LoadRecordRival();
    if (raceRecord_) rival->SetActive(true);
  }
  if (playing_ && gameTimer) {
    if (ghost && best_) Place(ghost, &*best_, gameTimer->time, ghostAlpha_);
    if (rival && rival_) {
      Place(rival, &*rival_, gameTimer->time, rivalAlpha_);
      FaceTheShip();
    }
  }
  if (splitHideAt_ >= 0.0 && Time::timePrecise() >= splitHideAt_) {
    splitHideAt_ = -1.0;
    if (splitText) splitText->gameObject().SetActive(false);
  }
}

// The rival's name reads the right way round from the ship, wherever the
// rival is headed.
void TimeTrial::FaceTheShip() {
  if (!rivalName || !ship || rivalName->text().empty()) return;
  Transform& t = rivalName->gameObject().transform();
  if (math::Distance(t.position(), ship->position()) > 1e-3f)
    t.SetRotation(math::LookRotation(t.position() - ship->position()));
}

void TimeTrial::Place(GameObject* object, const GhostRun* run, float t, float& sceneAlpha) {
  const GhostPose pose = run->PoseAt(t);
  object->transform().SetPosition(pose.position);
  object->transform().SetRotation(pose.rotation);
  auto* renderer = object->GetComponent<MeshRenderer>();
  if (!renderer || !ship) return;
  if (sceneAlpha < 0.f) sceneAlpha = renderer->color.a;
  const float d = math::Distance(pose.position, ship->position());
  const float fade = fadeFar > fadeNear ? math::Clamp01((d - fadeNear) / (fadeFar - fadeNear)) : 1.f;
  renderer->color.a = sceneAlpha * fade;
  renderer->enabled = fade > 0.f;
}

void TimeTrial::ShowDifference(Text* text, float delta, const std::string& lead) {
  if (!text) return;
  text->color = delta < 0.f ? aheadColor : delta > 0.f ? behindColor : evenColor;
  text->SetText(lead + (delta == 0.f ? std::string("0.00") : fmt::format("{:+.2f}", delta)));
}

void TimeTrial::Pickup(int count, bool last) {
  if (!playing_ || !gameTimer) return;
  splits_.push_back(gameTimer->time);
  // The last pick-up ends the run in the middle of a frame the stopwatch
  // still counts whole: its split is taken when play ends, at the finish
  // time itself, so it and the finish screen's difference are one number.
  if (last)
    lastPickup_ = count;
  else
    Split(count);
}

void TimeTrial::Split(int count) {
  const float t = splits_.back();
  // Against your best run, or the rival's when you have none yet.
  const GhostRun* reference = best_ ? &*best_ : bestTimeBefore_ == 0.f && rival_ ? &*rival_ : nullptr;
  if (!reference || count < 1 || static_cast<size_t>(count) > reference->splits.size()) return;
  const float delta = t - reference->splits[static_cast<size_t>(count) - 1];
  if (splitText) {
    ShowDifference(splitText, delta, "");
    splitText->gameObject().SetActive(true);
    splitHideAt_ = Time::timePrecise() + splitSeconds;
  }
  if (Trace::enabled()) Trace::Emit("split", fmt::format("\"pickup\":{},\"time\":{},\"delta\":{}", count, t, delta));
}

void TimeTrial::EndPlay() {
  if (!playing_) return;
  playing_ = false;
  if (lastPickup_ > 0 && gameTimer && !splits_.empty()) {
    splits_.back() = gameTimer->time;
    Split(std::exchange(lastPickup_, 0));
  }
  // The pose after the last step: the step that took the last pick-up.
  if (recording_ && ship && samples_.size() < GhostRun::kMaxSamples)
    samples_.push_back({ship->position(), ship->rotation()});
  recording_ = false;
  HideGhosts();
  splitHideAt_ = -1.0;
  if (splitText) splitText->gameObject().SetActive(false);
}

void TimeTrial::RunFinished(float finishTime, bool newBest) {
  if (level_ < 1) return;
  HighScoreManager::CountFinish(level_);
  RunRecorder* recorder = Runtime::current().Find<RunRecorder>();
  const bool replaying = recorder && recorder->replaying;
  if (newBest || replaying) {
    GhostRun run;
    run.level = level_;
    run.finishTime = finishTime;
    run.interval = Time::fixedDeltaTime();
    run.splits = splits_;
    const bool storable = !tooLong_ && !samples_.empty() && splits_.size() <= GhostRun::kMaxSplits &&
                          level_ <= GhostRun::kMaxLevel && finishTime > 0.f;
    if (storable) run.samples = std::move(samples_);
    if (replaying) {
      // A replay stores nothing: it reports the finish, with the ghost it flew.
      recorder->Finished(level_, finishTime, splits_, storable ? run.ToCode() : std::string());
    } else {
      // Never leave the old ghost beside a new best time it did not fly. An
      // empty ghost says "this best has none"; unlike a deletion it is
      // written only if the best time is (another game on the file may hold
      // a better time, and its ghost must stay).
      // The encoding is the dearest part of the finish frame: the frame only
      // hands the flight over, and the records writer encodes it as it saves.
      if (storable)
        Prefs::SetBlobLater(HighScoreManager::GhostKey(level_), [run = std::move(run)] { return run.Encode(); });
      else
        Prefs::SetBlob(HighScoreManager::GhostKey(level_), std::string());
      // The recording of every input the run read, kept the same way.
      if (recorder) Prefs::SetBlobLater(HighScoreManager::RunKey(level_), recorder->EncodeLater(level_, finishTime));
    }
  }
  samples_.clear();
  if (bestTimeBefore_ > 0.f)
    ShowDifference(finishDifferenceText, finishTime - bestTimeBefore_, "Against your best: ");
  else if (rival_)
    ShowDifference(finishDifferenceText, finishTime - rival_->finishTime, "Against your rival: ");
}

void TimeTrial::Abandon() {
  EndPlay();
  samples_.clear();
  splits_.clear();
  level_ = 0;
}

void TimeTrial::HideGhosts() {
  if (ghost) ghost->SetActive(false);
  if (rival) rival->SetActive(false);
}

}  // namespace gf
