// The engine's contract with every component: lifecycle order, the frame
// loop, routines, events. Scenes are built in code.
#include <gtest/gtest.h>

#include "EventAccess.h"

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace gf {
namespace {

// Recorder, Activator and Runner all append to this one log, so a comparison with a vector checks
// which calls happened and their order across objects. EngineTest::SetUp empties it; a test
// outside that fixture would see whatever was left.
std::vector<std::string> g_log;

// Writes "id.Callback" for each lifecycle call it receives. Give each instance in a test its own
// id, or two objects' entries can't be told apart.
struct Recorder : Component {
  std::string id;
  explicit Recorder(std::string i = "") : id(std::move(i)) {}
  void Awake() override { g_log.push_back(id + ".Awake"); }
  void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
  void Start() override { g_log.push_back(id + ".Start"); }
  void FixedUpdate() override { g_log.push_back(id + ".FixedUpdate"); }
  void Update() override { g_log.push_back(id + ".Update"); }
  void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
};

class EngineTest : public ::testing::Test {
 protected:
  // The time state is global, and one test below ends with the time scale at 0, so each test has
  // to begin from Time::Reset.
  void SetUp() override {
    g_log.clear();
    Time::Reset();
    scene = std::make_unique<Scene>("test");
  }
  void TearDown() override { scene.reset(); }
  std::unique_ptr<Scene> scene;
  // Engine::Frame works on SceneManager::current(); drive the test scene by hand
  // with the same steps.
  void Frame(double dt = 0.02) {
    // The order matters: time advances first so every callback sees this frame's delta, and
    // pending Starts run before the fixed steps so no component gets FixedUpdate or Update ahead
    // of its Start.
    Time::BeginFrame(dt);
    Time::AdvanceScaled();
    scene->RunPendingStarts();
    // A frame may owe no fixed step, one or several. The 1e-9 slack keeps a sum of frame times
    // that rounds to just under a full step from pushing that step into the next frame.
    while (Time::FixedAccumulator() >= Time::fixedDeltaTime() - 1e-9) {
      Time::BeginFixedStep();
      scene->RunFixedUpdate();
      Time::EndFixedStep();
    }
    scene->RunUpdate();
    // Routines resume after every Update of the frame, so one waiting on NextFrame sees what the
    // Updates did.
    Routines::Tick();
  }
};

// A verification leaves out the updates of what only draws: those types
// get no Update or FixedUpdate, whenever they joined, and still live.
struct Drawing : Recorder {
  using Recorder::Recorder;
};

TEST_F(EngineTest, SkippedTypesGetNoUpdatesButStillLive) {
  // The skip list matches types by registered name, and this name is static. It is put back to
  // null at the end so that other tests don't find Drawing registered.
  RegisteredName<Drawing>::name = "Drawing";
  GameObject* a = scene->CreateObject("A");
  a->AddComponent<Recorder>("kept");
  a->AddComponent<Drawing>("drawn");
  // Called after "drawn" was added and before "late" is, so the test covers components that join
  // on either side of the call.
  scene->SkipUpdatesOf({"Drawing"});
  scene->CreateObject("B")->AddComponent<Drawing>("late");  // joins after
  scene->Activate();
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"kept.Awake", "kept.OnEnable", "drawn.Awake", "drawn.OnEnable",
                                             "late.Awake", "late.OnEnable", "kept.Start", "drawn.Start", "late.Start",
                                             "kept.FixedUpdate", "kept.Update"}));
  RegisteredName<Drawing>::name = nullptr;
}

TEST_F(EngineTest, LifecycleRunsInOrderAcrossActivationChains) {
  GameObject* root = scene->CreateObject("Root");
  GameObject* child = scene->CreateObject("Child", root);
  GameObject* grandchild = scene->CreateObject("Grandchild", child);
  root->AddComponent<Recorder>("root");
  child->AddComponent<Recorder>("child");
  grandchild->AddComponent<Recorder>("grand");
  // Switched off before Activate, so neither Child nor Grandchild is awake yet. Grandchild's own
  // flag stays true; only its parent holds it back.
  child->SetActive(false);
  scene->Activate();
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.Awake", "root.OnEnable"}));
  EXPECT_FALSE(grandchild->activeInHierarchy());
  EXPECT_TRUE(grandchild->activeSelf());

  g_log.clear();
  child->SetActive(true);  // parent first, then child, before SetActive returns
  EXPECT_EQ(g_log, (std::vector<std::string>{"child.Awake", "child.OnEnable", "grand.Awake", "grand.OnEnable"}));

  g_log.clear();
  Frame();  // Start before the first fixed step and update
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.Start", "child.Start", "grand.Start", "root.FixedUpdate",
                                             "child.FixedUpdate", "grand.FixedUpdate", "root.Update", "child.Update",
                                             "grand.Update"}));

  g_log.clear();
  root->SetActive(false);
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.OnDisable", "child.OnDisable", "grand.OnDisable"}));
  EXPECT_TRUE(child->activeSelf());  // own flags untouched

  g_log.clear();
  root->SetActive(true);  // Awake and Start never again
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.OnEnable", "child.OnEnable", "grand.OnEnable", "root.FixedUpdate",
                                             "child.FixedUpdate", "grand.FixedUpdate", "root.Update", "child.Update",
                                             "grand.Update"}));
}

// Switches another object on from inside the scene's update loop. From the second frame on the
// object is already active, and the call must then log nothing.
struct Activator : Component {
  GameObject* other = nullptr;
  void Update() override {
    g_log.push_back("activator.Update");
    other->SetActive(true);
  }
};

TEST_F(EngineTest, ActivationDuringUpdateStartsNextFrameNotMidIteration) {
  GameObject* a = scene->CreateObject("A");
  GameObject* b = scene->CreateObject("B");
  a->AddComponent<Activator>()->other = b;
  b->AddComponent<Recorder>("b");
  b->SetActive(false);
  scene->Activate();
  Frame();
  // b comes after a in the scene, yet gets no Update in the frame that woke it. Awake and OnEnable
  // run at once inside SetActive; Start and the updates wait for the next frame.
  EXPECT_EQ(g_log, (std::vector<std::string>{"activator.Update", "b.Awake", "b.OnEnable"}));
  g_log.clear();
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"b.Start", "b.FixedUpdate", "activator.Update", "b.Update"}));
}

TEST_F(EngineTest, NoFixedStepsAtTimeScaleZeroAndOneStepPerFixedInterval) {
  scene->CreateObject("A")->AddComponent<Recorder>("a");
  scene->Activate();
  int fixed = 0;
  auto count = [&] {
    int n = 0;
    for (auto& s : g_log) n += s == "a.FixedUpdate";
    return n;
  };
  // With a fixed step of 0.02 s, one second owes 50 steps. Frames of 1/90 s don't divide evenly
  // into steps, so some frames run one and others none: after two frames 0.0222 s has built up,
  // which pays for the first step.
  for (int i = 0; i < 90; ++i) Frame(1.0 / 90);  // one second
  fixed = count();
  EXPECT_EQ(fixed, 50);
  Time::SetTimeScale(0.f);
  g_log.clear();
  for (int i = 0; i < 90; ++i) Frame(1.0 / 90);
  EXPECT_EQ(count(), 0);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.f);
  EXPECT_GT(Time::unscaledDeltaTime(), 0.f);
}

TEST_F(EngineTest, FrameDeltaIsCapped) {
  scene->Activate();
  // A five second hitch reaches components as a delta of 0.1 s, so code that moves things by
  // deltaTime can't leap ahead.
  Frame(5.0);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
}

// ---- routines ----------------------------------------------------------------

struct Runner : Component {
  std::vector<std::string>* out = &g_log;
  // Spans one frame boundary, which lets the tests see whether a parent really waits for it. These
  // member coroutines use this after resuming, so the component must outlive them.
  Routine Child() {
    out->push_back("child.1");
    co_await NextFrame{};
    out->push_back("child.2");
  }
  Routine Parent() {
    out->push_back("parent.1");
    co_await Child();
    out->push_back("parent.2");
  }
  // The duration is taken by value because a coroutine keeps its own copy of such a parameter; a
  // reference could dangle once the caller's statement has ended.
  Routine Timed(float s) {
    out->push_back("timed.start");
    co_await WaitForSeconds{s};
    out->push_back("timed.done");
  }
  // Stops its own component's routines while it is the one running. The step carries on to the
  // co_await, and the last line must not be reached.
  Routine StopsItself() {
    out->push_back("self.1");
    StopAllRoutines();
    out->push_back("self.rest-of-step");
    co_await NextFrame{};
    out->push_back("self.never");
  }
  Routine Forever() {
    for (;;) {
      out->push_back("tick");
      co_await NextFrame{};
    }
  }
};

TEST_F(EngineTest, RoutineFirstStepRunsInsideStartAndParentResumesWhenChildEnds) {
  auto* r = scene->CreateObject("R")->AddComponent<Runner>();
  scene->Activate();
  r->StartRoutine(r->Parent());
  // No frame has run yet: StartRoutine itself runs the first step, and awaiting Child starts it
  // within that same step.
  EXPECT_EQ(g_log, (std::vector<std::string>{"parent.1", "child.1"}));
  Frame();
  // One tick both ends the child and resumes the parent, so nesting costs no extra frame.
  EXPECT_EQ(g_log, (std::vector<std::string>{"parent.1", "child.1", "child.2", "parent.2"}));
  EXPECT_EQ(Routines::Count(), 0u);
}

TEST_F(EngineTest, TimedWaitsHoldAtTimeScaleZero) {
  auto* r = scene->CreateObject("R")->AddComponent<Runner>();
  scene->Activate();
  r->StartRoutine(r->Timed(0.5f));
  Time::SetTimeScale(0.f);
  // These 100 frames are 2 s of real time, four times the wait, but no scaled time at all.
  for (int i = 0; i < 100; ++i) Frame(0.02);
  EXPECT_EQ(g_log.back(), "timed.start");
  Time::SetTimeScale(1.f);
  // 24 frames of 0.02 s make 0.48 s, still short of 0.5. Two more bring it to 0.52, so the check
  // doesn't hang on how the sum rounds at exactly 0.5.
  for (int i = 0; i < 24; ++i) Frame(0.02);
  EXPECT_EQ(g_log.back(), "timed.start");
  Frame(0.02);
  Frame(0.02);
  EXPECT_EQ(g_log.back(), "timed.done");
}

TEST_F(EngineTest, StoppingFromInsideFinishesTheStepThenDiscards) {
  auto* r = scene->CreateObject("R")->AddComponent<Runner>();
  scene->Activate();
  r->StartRoutine(r->StopsItself());
  Frame();
  Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"self.1", "self.rest-of-step"}));
}

TEST_F(EngineTest, DeactivationStopsRoutinesAndTheyNeverRunAgain) {
  GameObject* o = scene->CreateObject("R");
  auto* r = o->AddComponent<Runner>();
  scene->Activate();
  r->StartRoutine(r->Forever());
  Frame();
  o->SetActive(false);
  o->SetActive(true);
  Frame();
  Frame();
  // One tick comes from StartRoutine and one from the first Frame. Switching the owner off
  // discards the routine, and switching it on again doesn't bring it back.
  EXPECT_EQ(g_log, (std::vector<std::string>{"tick", "tick"}));
  // A routine started on an inactive owner never runs.
  o->SetActive(false);
  // Even the first step, which otherwise runs inside StartRoutine, is left out while the owner is
  // inactive.
  r->StartRoutine(r->Forever());
  EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(EngineTest, RoutineStartedOnAnotherComponentBelongsToIt) {
  GameObject* a = scene->CreateObject("A");
  GameObject* b = scene->CreateObject("B");
  auto* ra = a->AddComponent<Runner>();
  auto* rb = b->AddComponent<Runner>();
  scene->Activate();
  // Ownership follows the component StartRoutine is called on, not the one whose member function
  // made the coroutine. Switching A off therefore leaves it ticking, and switching B off ends it.
  rb->StartRoutine(ra->Forever());  // created by A, owned by B
  a->SetActive(false);
  Frame();
  EXPECT_EQ(g_log.size(), 2u);
  b->SetActive(false);
  Frame();
  EXPECT_EQ(g_log.size(), 2u);
}

// ---- events -------------------------------------------------------------------

struct Listener {
  Event<Listener, int>* ev = nullptr;
  std::vector<int> got;
  Connection* other = nullptr;
  std::vector<Connection> added;
  void Handle(int v) { got.push_back(v); }
  // Changes the event's handler list from inside a raise, by both removing and adding. The new
  // connection must be kept in added, because dropping it would disconnect the handler at once.
  void HandleAndDisconnectOther(int v) {
    got.push_back(v);
    if (other) other->Disconnect();
    added.push_back(ev->Subscribe(this, &Listener::Handle));
  }
};

TEST(EventTest, ChangesDuringARaiseTakeEffectFromTheNextRaise) {
  Event<Listener, int> ev;
  test::Raise(ev, 1);  // no handler: nothing happens
  Listener a, b;
  Connection toB;
  a.ev = &ev;
  // Points at the variable toB, which is assigned only after a has subscribed; a has to come first
  // in the list to disconnect b before b's turn.
  a.other = &toB;
  Connection toA = ev.Subscribe(&a, &Listener::HandleAndDisconnectOther);
  toB = ev.Subscribe(&b, &Listener::Handle);
  test::Raise(ev, 2);
  EXPECT_EQ(a.got, (std::vector<int>{2}));
  EXPECT_EQ(b.got, (std::vector<int>{2}));  // disconnected mid-raise, still called this once
  // a's first handler logs 3 and subscribes Handle once more, then the Handle added during raise 2
  // logs 3 as well. The newest one sits this raise out, which gives two 3s and not three.
  test::Raise(ev, 3);
  EXPECT_EQ(a.got, (std::vector<int>{2, 3, 3}));  // the handler it added runs from now on
  EXPECT_EQ(b.got, (std::vector<int>{2}));
  toA.Disconnect();
  a.added.clear();   // dropping a connection disconnects it
  toB.Disconnect();  // disconnecting twice is harmless
  test::Raise(ev, 4);
  EXPECT_EQ(ev.HandlerCount(), 0u);
}

// A component's connections last from OnEnable to OnDisable, by the engine.
class Hears : public Component {
 public:
  Event<Hears>* source = nullptr;
  int heard = 0;
  // Nothing here disconnects: a connection made through Connect is dropped by the engine on
  // disable. The source must be set before the component is enabled, since it is dereferenced
  // here.
  void OnEnable() override { Connect(*source, &Hears::Handle); }
  void Handle() { ++heard; }
};

TEST(EventTest, AComponentHearsOnlyWhileItIsEnabled) {
  Event<Hears> ev;
  Scene scene("events");
  GameObject* o = scene.CreateObject("O");
  auto* h = o->AddComponent<Hears>();
  // Set before Activate, which is what calls OnEnable.
  h->source = &ev;
  scene.Activate();
  test::Raise(ev);
  o->SetActive(false);
  test::Raise(ev);
  EXPECT_EQ(ev.HandlerCount(), 0u);
  o->SetActive(true);
  test::Raise(ev);
  // The first and third raises are heard, the second falls while the object is off. The count of
  // one handler below shows that enabling again doesn't subscribe twice.
  EXPECT_EQ(h->heard, 2);
  EXPECT_EQ(ev.HandlerCount(), 1u);
}

TEST(EventTest, AConnectionOutlivingItsEventIsHarmless) {
  Connection c;
  {
    Event<Listener, int> ev;
    Listener l;
    c = ev.Subscribe(&l, &Listener::Handle);
    EXPECT_TRUE(c.connected());
  }
  // The event is gone but the connection object remains, so it has to notice this by itself and
  // turn Disconnect into a no-op.
  EXPECT_FALSE(c.connected());
  c.Disconnect();
}

}  // namespace
}  // namespace gf
