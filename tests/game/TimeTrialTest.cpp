// TimeTrial on its own: the ghost follows the stopwatch, not the frame
// clock, and steps out of the way when it would fill the cockpit.
#include "game/TimeTrial.h"

#include <gtest/gtest.h>

#include "engine/Scene.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "play/GameTimer.h"
#include "play/HighScoreManager.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

struct Rig {
  GameObject *ship, *ghost;
  GameTimer* timer;
  TimeTrial* trial;
  MeshRenderer* look;

  Rig() {
    Prefs::OpenInMemory();
    GhostRun best;  // ten metres along +Z in one second
    best.level = 1;
    best.finishTime = 1.f;
    for (int k = 0; k <= 50; ++k) best.samples.push_back({Vec3(0.f, 0.f, 0.2f * static_cast<float>(k)), {}});
    Prefs::SetFloat(HighScoreManager::HighScoreKey(1), best.finishTime);
    Prefs::SetBlob(HighScoreManager::GhostKey(1), best.Encode());

    auto scene = std::make_unique<Scene>("trial");
    ship = scene->CreateObject("Ship");
    GameObject* host = scene->CreateObject("Host");
    timer = host->AddComponent<GameTimer>();
    timer->timerText = scene->CreateObject("Timer")->AddComponent<Text>();
    trial = host->AddComponent<TimeTrial>();
    ghost = scene->CreateObject("Ghost");
    look = ghost->AddComponent<MeshRenderer>();
    look->color.a = 0.4f;
    trial->gameTimer = timer;
    trial->ship = &ship->transform();
    trial->ghost = ghost;
    testkit::Run(std::move(scene));
    Engine::Frame(1.0 / 90.0);
  }
  ~Rig() {
    testkit::Stop();
    Prefs::OpenInMemory();
  }
};

TEST(TimeTrialAlone, GhostFliesTheStopwatchAndFadesOutNearTheHull) {
  Rig r;
  ASSERT_FALSE(r.ghost->activeSelf()) << "hidden until play begins";
  r.trial->BeginRun(1);
  ASSERT_TRUE(r.ghost->activeSelf());
  struct Step {
    float stopwatch, shipZ, wantGhostZ, wantAlpha;
    bool drawn;
  };
  const Step steps[] = {
      {0.f, 0.f, 0.f, 0.f, false},  // on top of the ship: not drawn
      {0.5f, 0.f, 5.f, 0.4f * (3.5f / 4.5f), true},
      {0.55f, 0.f, 5.5f, 0.4f * (4.f / 4.5f), true},
      {0.9f, 0.f, 9.f, 0.4f, true},  // far enough: the scene's own alpha
      {0.9f, 8.f, 9.f, 0.f, false},  // caught up with it
      {7.f, 0.f, 10.f, 0.4f, true},  // past its finish it waits there
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.stopwatch);
    r.timer->time = s.stopwatch;  // what the stopwatch says, whatever the frame clock did
    r.ship->transform().SetPosition(Vec3(0.f, 0.f, s.shipZ));
    r.trial->Update();
    EXPECT_NEAR(r.ghost->transform().position().z, s.wantGhostZ, 1e-3f);
    EXPECT_NEAR(r.look->color.a, s.wantAlpha, 1e-4f);
    EXPECT_EQ(r.look->enabled, s.drawn);
  }
  r.trial->Abandon();
  EXPECT_FALSE(r.ghost->activeSelf());
  EXPECT_EQ(Prefs::GetInt(HighScoreManager::AttemptsKey(1)), 1);
  EXPECT_EQ(Prefs::GetInt(HighScoreManager::FinishesKey(1)), 0);
}

}  // namespace
}  // namespace gf
