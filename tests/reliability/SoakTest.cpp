// Long random play on the prepared scene. A seeded random player looks
// about, thrusts, presses back and "p", double-clicks, fills whatever bars
// it can see and now and then lets the autopilot play for a while, across
// the menus, every level and scene reloads; when it answers the quit dialog
// the game is started afresh. After every frame the game must still make
// sense: the phase is 0, 1 or 2, time runs at 0 or 1, no level counts more
// pick-ups than it has, no routine runs for an object that is switched
// off, and the heap does not grow from one fresh main menu to the next.
//
// GF_SOAK_SECONDS sets the simulated seconds (default: an hour, a quarter
// of that under the sanitizers);
// GF_SOAK_SEED the seed. scripts/soak runs the long version.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "InProcessGame.h"
#include "ReliabilityKit.h"
#include "app/Autopilot.h"
#include "app/InputScript.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameManager.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/SelectionBar.h"
#include "play/LevelManager.h"

#ifdef GF_UNDER_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's heap, which malloc stats miss
#endif

namespace gf::reliability {
namespace {

size_t HeapInUse() {
#ifdef GF_UNDER_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The random player: one action at a time, each lasting a while.
class RandomPlayer {
 public:
  explicit RandomPlayer(uint64_t seed) : rng_(seed) {}

  void BeforeFrame(double now, double dt) {
    if (keyDown_) {
      Input::ReleaseKey("p");
      keyDown_ = false;
    }
    if (now >= until_) Choose(now);
    switch (action_) {
      case Action::Bar: AimAtBar(); break;
      case Action::Autopilot: Autopilot::instance().Step(now); break;
      case Action::DoubleClick:
        // Down, up, down, up: each held one frame, releases 0.1 s apart.
        clickPhase_ += dt;
        HeadsetDevice::SetTouchpad(std::fmod(clickPhase_, 0.1) < 0.05);
        break;
      default: break;
    }
  }

  void Stop() {
    action_ = Action::Idle;
    until_ = 0;
    HeadsetDevice::SetTouchpad(false);
  }

  int barFills = 0, autopilotSpells = 0;

 private:
  enum class Action { Idle, Look, Thrust, Back, KeyP, DoubleClick, Bar, Autopilot };

  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }

  void Choose(double now) {
    HeadsetDevice::SetTouchpad(false);
    const int pick = std::uniform_int_distribution<int>(0, 99)(rng_);
    if (pick < 25) {
      action_ = Action::Look;
      HeadsetDevice::SetHead(static_cast<float>(Uniform(-180, 180)), static_cast<float>(Uniform(-70, 70)));
      until_ = now + Uniform(0.05, 1.0);
    } else if (pick < 40) {
      action_ = Action::Thrust;
      HeadsetDevice::SetHead(static_cast<float>(Uniform(-60, 60)), static_cast<float>(Uniform(-40, 40)));
      HeadsetDevice::SetTouchpad(true);
      until_ = now + Uniform(0.1, 4.0);
    } else if (pick < 46) {
      action_ = Action::Back;
      HeadsetDevice::PressBack();
      until_ = now + Uniform(0.0, 0.5);
    } else if (pick < 52) {
      action_ = Action::KeyP;
      Input::PressKey("p");
      keyDown_ = true;
      until_ = now + Uniform(0.0, 0.5);
    } else if (pick < 56) {
      action_ = Action::DoubleClick;
      clickPhase_ = 0;
      until_ = now + 0.2;
    } else if (pick < 96) {
      action_ = Action::Bar;
      bar_ = PickBar();
      HeadsetDevice::SetTouchpad(bar_ != nullptr);
      // Mostly long enough to fill, sometimes let go early.
      until_ = now + (Uniform(0, 1) < 0.8 ? Uniform(2.1, 2.6) : Uniform(0.1, 1.9));
      if (bar_) ++barFills;
    } else {
      action_ = Action::Autopilot;
      Autopilot::instance().Restart();
      until_ = now + Uniform(5, 40);
      ++autopilotSpells;
    }
  }

  SelectionBar* PickBar() {
    Scene* scene = SceneManager::current();
    if (!scene) return nullptr;
    std::vector<SelectionBar*> bars;
    for (const auto& o : scene->objects()) {
      if (!o->activeInHierarchy()) continue;
      if (auto* bar = o->GetComponent<SelectionBar>(); bar && bar->gazeable()) bars.push_back(bar);
    }
    if (bars.empty()) return nullptr;
    SelectionBar* bar = bars[std::uniform_int_distribution<size_t>(0, bars.size() - 1)(rng_)];
    barPath_ = bar->gameObject().Path();
    return bar;
  }

  void AimAtBar() {
    Scene* scene = SceneManager::current();
    float yaw = 0, pitch = 0;
    std::string why;
    if (bar_ && scene && LookAtAngles(*scene, barPath_, yaw, pitch, why)) HeadsetDevice::SetHead(yaw, pitch);
  }

  std::mt19937_64 rng_;
  Action action_ = Action::Idle;
  double until_ = 0, clickPhase_ = 0;
  bool keyDown_ = false;
  SelectionBar* bar_ = nullptr;  // only tells whether there is a bar; it may be gone by the next scene
  std::string barPath_;
};

// Every invariant of one frame; the first broken one, or empty.
std::string BrokenInvariant() {
  const int state = GameManager::gameState();
  if (state < 0 || state > 2) return "gameState is " + std::to_string(state);
  const float scale = Time::timeScale();
  if (scale != 0.f && scale != 1.f) return "the time scale is " + std::to_string(scale);
  Scene* scene = SceneManager::current();
  if (!scene) return "there is no scene";
  if (GameManager* gm = GameManager::Find()) {
    if (gm->objectsCollected < 0 || gm->objectsCollected > gm->objectsToCollect)
      return "collected " + std::to_string(gm->objectsCollected) + " of " + std::to_string(gm->objectsToCollect);
  }
  for (const auto& o : scene->objects()) {
    if (o->activeInHierarchy()) continue;
    for (const auto& c : o->components())
      if (Routines::HasRunning(c.get())) return "a routine runs on the inactive object " + o->Path();
  }
  return {};
}

// The records the session has kept: medals 0 to 3, best times finite and
// positive, each under a level the roster has.
std::string BrokenRecord() {
  const GameManager* gm = GameManager::Find();
  const int levels = gm && gm->levelManager ? static_cast<int>(gm->levelManager->level.size()) : 0;
  for (const auto& [key, value] : Prefs::All()) {
    for (const char* prefix : {"highScoreLevel", "progressLevel"}) {
      if (key.rfind(prefix, 0) != 0) continue;
      const int level = std::atoi(key.c_str() + std::strlen(prefix));
      if (level < 1 || level > levels) return key + " names no level of the roster";
    }
    const bool medal = key.rfind("progressLevel", 0) == 0;
    if (medal && !(value >= 1 && value <= 3)) return key + " = " + std::to_string(value);
    if (!medal && !(std::isfinite(value) && value > 0)) return key + " = " + std::to_string(value);
  }
  return {};
}

TEST(Soak, RandomPlayKeepsTheGameStandingAndTheHeapFlat) {
  const double seconds = EnvNumber("GF_SOAK_SECONDS", kSanitized ? 900 : 3600);
  const auto seed = static_cast<uint64_t>(EnvNumber("GF_SOAK_SEED", 1));
  constexpr double kDt = kFrame;

  StartGame(seed);
  RandomPlayer player(seed);
  int loadsSeen = SceneManager::loadCount(), restarts = 0, levelsStarted = 0, prevState = 0;
  int64_t frames = 0;
  size_t maxRoutines = 0;
  std::vector<size_t> heapAtFreshMenu;  // in use just after each load of the main menu
  double played = 0;                    // simulated seconds over all sessions
  while (played < seconds) {
    if (Application::quitRequested()) {  // the player quit: start the game again
      player.Stop();
      StartGame(seed + static_cast<uint64_t>(++restarts));
    }
    const double now = Time::unscaledTimePrecise() + kDt;
    player.BeforeFrame(now, kDt);
    Engine::Frame(kDt);
    played += kDt;
    ++frames;

    const std::string broken = BrokenInvariant();
    ASSERT_TRUE(broken.empty()) << "frame " << frames << " (" << played << " s): " << broken;
    if (GameManager::gameState() == 1 && prevState != 1) ++levelsStarted;
    prevState = GameManager::gameState();
    maxRoutines = std::max(maxRoutines, Routines::Count());
    if (SceneManager::loadCount() != loadsSeen) {
      loadsSeen = SceneManager::loadCount();
      heapAtFreshMenu.push_back(HeapInUse());
      const std::string bad = BrokenRecord();
      ASSERT_TRUE(bad.empty()) << "frame " << frames << ": " << bad;
    }
  }
  SceneManager::Unload();
  Prefs::OpenInMemory();

  // The first menus warm caches (clips, meshes, pools); from there on a
  // fresh menu must cost what the previous ones did.
  std::printf(
      "[ reliability ] soak: %.0f s simulated, %lld frames, %d restarts, %zu reloads, %d levels started, "
      "%d bar fills tried, %d autopilot spells, at most %zu routines\n",
      played, static_cast<long long>(frames), restarts, heapAtFreshMenu.size(), levelsStarted, player.barFills,
      player.autopilotSpells, maxRoutines);
  EXPECT_LT(maxRoutines, 500u) << "routines pile up";
  if (heapAtFreshMenu.size() >= 6) {
    const size_t warm = heapAtFreshMenu.size() / 3;
    const size_t early = *std::max_element(heapAtFreshMenu.begin() + 1, heapAtFreshMenu.begin() + warm + 1);
    const size_t late = *std::max_element(heapAtFreshMenu.end() - warm, heapAtFreshMenu.end());
    std::printf("[ reliability ] soak: heap at a fresh menu %zu KiB early, %zu KiB late\n", early / 1024, late / 1024);
    EXPECT_LT(late, early + 256 * 1024) << "the heap grows by " << (late - early) / 1024 << " KiB across "
                                        << heapAtFreshMenu.size() << " reloads";
  }
}

}  // namespace
}  // namespace gf::reliability
