// The running program as one object: a runtime is built, runs the game and
// is dropped with nothing to reset, and two of them run side by side in one
// process without either seeing the other's state.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/Autopilot.h"
#include "engine/Engine.h"
#include "engine/EngineModule.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "gaze/GazeModule.h"
#include "gaze/HeadsetDevice.h"
#include "menus/MessagePanel.h"

namespace gf {
namespace {

constexpr int kFrames = 90 * 25;  // through the menus, level 1 and back at 90 Hz

// A game played by the autopilot in a runtime of its own, traced in memory.
struct Game {
  std::ostringstream trace;
  std::unique_ptr<Runtime> runtime;
  double dt;

  Game(uint64_t seed, double frame) : runtime(MakeGameRuntime(seed)), dt(frame) {
    Trace::SetSink(&trace);
    std::string error;
    EXPECT_TRUE(SceneManager::LoadNow("main", error)) << error;
    Autopilot::instance().Restart();
  }
  void Frame() {
    runtime->MakeCurrent();
    Autopilot::instance().Step(Time::NextFrameTime(dt));
    runtime->Frame(dt);
  }
  std::string Drop() {
    runtime.reset();  // the scene's teardown may still trace; then the sink goes with it
    return trace.str();
  }
};

std::string PlayAlone(uint64_t seed, double frame) {
  Game g(seed, frame);
  for (int i = 0; i < kFrames; ++i) g.Frame();
  return g.Drop();
}

TEST(Runtime, ARunIsBuiltPlayedAndDroppedAndTheNextStartsFresh) {
  // The test's own runtime, current before and after.
  Time::SetTimeScale(0.5f);
  Input::PressKey("p");
  Engine::Frame(1.0 / 90);
  const int64_t outerFrames = Time::frameCount();

  const std::string first = PlayAlone(1, 1.0 / 90);
  ASSERT_NE(first.find("\"barFilled\",\"path\":\"/Screens/Finish/MenuBar\""), std::string::npos)
      << "level 1 was not finished";
  EXPECT_TRUE(PlayAlone(1, 1.0 / 90) == first) << "a second run saw state the first left behind";

  EXPECT_EQ(Time::frameCount(), outerFrames);
  EXPECT_EQ(Time::timeScale(), 0.5f);
  EXPECT_TRUE(Input::GetKey("p"));
  EXPECT_EQ(GameManager::gameState(), 0);
  EXPECT_EQ(SceneManager::current(), nullptr);
}

TEST(Runtime, TwoRuntimesPlaySideBySideAsEachWouldAlone) {
  const std::string alone1 = PlayAlone(1, 1.0 / 90), alone2 = PlayAlone(2, 1.0 / 60);
  ASSERT_FALSE(alone1 == alone2);

  Game a(1, 1.0 / 90), b(2, 1.0 / 60);
  for (int i = 0; i < kFrames; ++i) {
    a.Frame();
    b.Frame();
    if (i == kFrames / 2) {
      // Each runtime's façades read its own state.
      a.runtime->MakeCurrent();
      const float aYaw = HeadsetDevice::yaw();
      const int64_t aFrames = Time::frameCount();
      b.runtime->MakeCurrent();
      EXPECT_EQ(Time::frameCount(), aFrames);
      EXPECT_LT(Time::unscaledTimePrecise(), aFrames / 60.0 + 1e-9);
      EXPECT_NE(HeadsetDevice::yaw(), aYaw);
    }
  }
  // Dropped out of order: the one built first goes first.
  EXPECT_TRUE(a.Drop() == alone1);
  EXPECT_TRUE(b.Drop() == alone2);
}

TEST(Runtime, EachRuntimeKeepsItsOwnRecords) {
  auto a = MakeGameRuntime();
  Prefs::SetInt("k", 1);
  auto b = MakeGameRuntime();
  EXPECT_FALSE(Prefs::HasKey("k"));
  Prefs::SetInt("k", 2);
  a->MakeCurrent();
  EXPECT_EQ(Prefs::GetInt("k"), 1);
  a.reset();
  EXPECT_FALSE(Prefs::HasKey("k")) << "dropping the current runtime hands back the one current before it";
  b->MakeCurrent();
  EXPECT_EQ(Prefs::GetInt("k"), 2);
}

// The player's settings and the volumes they set are the run's: a runtime
// made beside one the player has tuned starts from the defaults, and what it
// changes stays its own.
TEST(Runtime, EachRuntimeKeepsItsOwnSettingsAndVolumes) {
  float freshMaster, freshPlayer, freshEffects;
  {
    const auto fresh = MakeGameRuntime();
    freshMaster = fresh->audio.master;
    freshPlayer = fresh->audio.player;
    freshEffects = fresh->audio.effects;
  }
  Runtime& tuned = Runtime::current();
  ASSERT_TRUE(Settings::Change("volume", 0.3f));
  ASSERT_TRUE(Settings::Change("effectsVolume", 0.6f));
  ASSERT_TRUE(Settings::Change("gazeFillTime", 3.f));
  Audio::SetMasterVolume(0.5f);  // a fade half way
  const AudioState& mine = tuned.audio;
  const float master = mine.master, player = mine.player, effects = mine.effects;
  ASSERT_NE(player, freshPlayer);
  ASSERT_NE(effects, freshEffects);

  auto other = MakeGameRuntime();
  EXPECT_TRUE(Settings::current() == PlayerSettings()) << "a new runtime starts from the defaults";
  EXPECT_EQ(other->audio.master, freshMaster);
  EXPECT_EQ(other->audio.player, freshPlayer);
  EXPECT_EQ(other->audio.effects, freshEffects);
  ASSERT_TRUE(Settings::Change("volume", 0.9f));
  ASSERT_TRUE(Settings::Change("gazeFillTime", 1.f));
  Audio::SetMasterVolume(0.f);

  tuned.MakeCurrent();
  EXPECT_EQ(Settings::current().Get(EngineSettings::Volume()), 0.3f);
  EXPECT_EQ(Settings::current().Get(EngineSettings::EffectsVolume()), 0.6f);
  EXPECT_EQ(Settings::current().Get(GazeSettings::GazeFillTime()), 3.f);
  EXPECT_EQ(mine.master, master);
  EXPECT_EQ(mine.player, player);
  EXPECT_EQ(mine.effects, effects);
  EXPECT_EQ(Audio::masterVolume(), master);
}

// What the page tells the player waits in the run it was told to, not in
// whichever run the thread happens to show next.
TEST(Runtime, AMessageShowsOnlyInTheRunItWasSaidTo) {
  Game a(1, 1.0 / 90), b(2, 1.0 / 90);
  a.runtime->MakeCurrent();
  MessagePanel::Say("Link copied");
  b.Frame();  // the other run's frame comes first
  a.Frame();
  auto shown = [](Game& g) {
    g.runtime->MakeCurrent();
    const GameObject* text = Scene::Find("/Player/Head/Messages/Board/Text");
    return text ? text->GetComponent<Text>()->text() : std::string("(no panel)");
  };
  EXPECT_EQ(shown(a), "Link copied");
  EXPECT_EQ(shown(b), "");
  a.Drop();
  b.Drop();
}

}  // namespace
}  // namespace gf
