// A field of trigger spheres with one body flying through it: the engine
// alone, from a scene file, with no game in it (what a scene costs by
// itself), beside the least work the same content needs.
//
//   BM_TriggerField/<static|spinning>/N   one 1/90 s frame (Engine::Frame:
//                          clocks, fixed steps of 0.02 s, updates) of a scene
//                          holding one body pushed by a ConstantForce and
//                          started with an initial velocity, N sphere
//                          triggers (static, or each spun by a Rotator) and
//                          10 movers (Rotators on empty objects). The body
//                          flies a lane through the middle of the field and
//                          overlaps triggers on the way; when it leaves the
//                          field it starts again from its start.
//   BM_TriggerFloor/<static|spinning>/N   the lower bound: the same content as
//                          plain arrays, spinning N rotations a frame (when
//                          spinning) and making one query of a static tree
//                          per physics step with an exact sphere test, and
//                          nothing else.
//
// Counters: perObject (seconds per trigger per frame), overlapsPerFrame (the
// body's trigger contacts found, to show both sides do the same work).
// N = 10 .. 100,000; the field keeps one trigger every 4 units on a grid, so
// it grows with N and the body meets about as many triggers per frame at
// every size.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "flight/FlightComponents.h"

namespace {

using namespace gf;

constexpr double kFrame = 1.0 / 90.0;
constexpr float kSpacing = 4.f;
constexpr float kTriggerRadius = 1.f;
constexpr float kBodyRadius = 0.5f;
constexpr float kStartSpeed = 8.f;  // units per second along +X
constexpr float kForce = 2.f;       // along +X, on a body of mass 1
constexpr int kMovers = 10;
const Vec3 kSpin(0.f, 90.f, 0.f);

// Grid points of the field: a cube of side n = ceil(cbrt(N)), centred on the
// origin, filled in x, y, z order until N are placed.
struct Field {
  std::vector<Vec3> triggers;
  float half = 0.f;  // the body starts at x = -half - 2 and starts again past +half + 2
  Vec3 lane{0.f};    // y and z of the body's lane: through a row of triggers

  explicit Field(int count) {
    const int side = std::max(1, static_cast<int>(std::ceil(std::cbrt(static_cast<double>(count)) - 1e-9)));
    half = 0.5f * kSpacing * static_cast<float>(side - 1);
    for (int i = 0; i < count; ++i) {
      const int x = i % side, y = (i / side) % side, z = i / (side * side);
      triggers.push_back(Vec3(x * kSpacing - half, y * kSpacing - half, z * kSpacing - half));
    }
    // The middle row that is surely full, shifted off its centre line so the
    // body grazes each trigger of the row rather than meeting it head on.
    const int layers = (count + side * side - 1) / (side * side);
    lane = Vec3(0.f, (side / 2) * kSpacing - half + 0.6f, ((layers - 1) / 2) * kSpacing - half + 0.3f);
  }
};

std::string Num(float v) { return fmt::format("{}", v); }
std::string Vec(Vec3 v) { return "[" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + "]"; }

// The scene as a file, as an author would write it.
std::string SceneText(const Field& f, bool spinning) {
  std::string s = R"({"name":"triggers","objects":[)";
  s += R"({"name":"Body","position":)" + Vec(Vec3(-f.half - 2.f, f.lane.y, f.lane.z)) +
       R"(,"components":[{"type":"SphereCollider","radius":)" + Num(kBodyRadius) +
       R"(},{"type":"Rigidbody","mass":1,"initialVelocity":)" + Vec(Vec3(kStartSpeed, 0.f, 0.f)) +
       R"(},{"type":"ConstantForce","force":)" + Vec(Vec3(kForce, 0.f, 0.f)) + "}]}";
  for (int i = 0; i < kMovers; ++i)
    s += R"(,{"name":"Mover)" + std::to_string(i) + R"(","position":)" + Vec(Vec3(0.f, -f.half - 10.f, i * 3.f)) +
         R"(,"components":[{"type":"Rotator","rotationSpeed":[0,45,10]}]})";
  const std::string spin = spinning ? R"(,{"type":"Rotator","rotationSpeed":)" + Vec(kSpin) + "}" : "";
  for (size_t i = 0; i < f.triggers.size(); ++i)
    s += R"(,{"name":"T)" + std::to_string(i) + R"(","position":)" + Vec(f.triggers[i]) +
         R"(,"components":[{"type":"SphereCollider","isTrigger":true,"radius":)" + Num(kTriggerRadius) + "}" + spin +
         "]}";
  return s + "]}";
}

int64_t g_overlaps = 0;

// Counts the body's trigger contacts.
struct ContactCounter : Component {
  void OnTriggerEnter(Collider&) override { ++g_overlaps; }
  void OnTriggerStay(Collider&) override { ++g_overlaps; }
};

void BM_TriggerField(benchmark::State& state) {
  const bool spinning = state.range(0) != 0;
  const int count = static_cast<int>(state.range(1));
  const Field field(count);
  // A runtime of the engine alone, knowing the engine's component types and
  // the movers'.
  RegisterEngineComponents();
  RegisterFlightComponents();
  Runtime runtime;
  std::string error;
  std::unique_ptr<Scene> scene = SceneLoader::LoadText(SceneText(field, spinning), "triggers.json", error);
  if (!scene) {
    state.SkipWithError(error.c_str());
    return;
  }
  GameObject* body = scene->FindPath("/Body");
  body->AddComponent<ContactCounter>();
  Rigidbody* rb = body->GetComponent<Rigidbody>();
  const Vec3 start = body->transform().localPosition();
  SceneManager::Adopt(std::move(scene));
  for (int i = 0; i < 10; ++i) Engine::Frame(kFrame);  // starts run, pairs settle
  g_overlaps = 0;
  int64_t laps = 0;
  for (auto _ : state) {
    Engine::Frame(kFrame);
    if (body->transform().localPosition().x > field.half + 2.f) {
      body->transform().SetLocalPosition(start);
      rb->SetVelocity(Vec3(kStartSpeed, 0.f, 0.f));
      ++laps;
    }
  }
  const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["overlapsPerFrame"] = static_cast<double>(g_overlaps) / frames;
  state.counters["laps"] = static_cast<double>(laps);
  state.counters["perObject"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SceneManager::Unload();
}

// The same content with nothing around it: the body integrated by hand, the
// triggers in a tree built once, the spins as one array of rotations.
struct Floor {
  btDbvt tree;
  std::vector<Vec3> centres;
  std::vector<Quat> spins;
  Quat turn{1.f, 0.f, 0.f, 0.f};
  Vec3 start{0.f}, pos{0.f}, vel{0.f};
  float end = 0.f;
  double accumulator = 0;
  int64_t overlaps = 0;

  Floor(const Field& f, bool spinning) {
    centres = f.triggers;
    for (size_t i = 0; i < centres.size(); ++i) {
      const Vec3 c = centres[i];
      const btVector3 lo(c.x - kTriggerRadius, c.y - kTriggerRadius, c.z - kTriggerRadius);
      const btVector3 hi(c.x + kTriggerRadius, c.y + kTriggerRadius, c.z + kTriggerRadius);
      tree.insert(btDbvtVolume::FromMM(lo, hi), reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    }
    if (spinning) spins.assign(centres.size(), Quat(1.f, 0.f, 0.f, 0.f));
    turn = math::Euler(kSpin * static_cast<float>(kFrame));
    start = pos = Vec3(-f.half - 2.f, f.lane.y, f.lane.z);
    vel = Vec3(kStartSpeed, 0.f, 0.f);
    end = f.half + 2.f;
  }

  void Frame() {
    for (Quat& q : spins) q = q * turn;
    accumulator += kFrame;
    while (accumulator >= 0.02 - 1e-9) {
      accumulator -= 0.02;
      Step(0.02f);
    }
    if (pos.x > end) {
      pos = start;
      vel = Vec3(kStartSpeed, 0.f, 0.f);
    }
  }

  void Step(float dt) {
    vel.x += kForce * dt;
    pos += vel * dt;
    struct Hits : btDbvt::ICollide {
      const Floor* f;
      Vec3 p;
      int64_t n = 0;
      void Process(const btDbvtNode* leaf) override {
        const Vec3 d = f->centres[reinterpret_cast<uintptr_t>(leaf->data)] - p;
        const float r = kTriggerRadius + kBodyRadius;
        if (glm::dot(d, d) < r * r) ++n;
      }
    } hits;
    hits.f = this;
    hits.p = pos;
    const btVector3 lo(pos.x - kBodyRadius, pos.y - kBodyRadius, pos.z - kBodyRadius);
    const btVector3 hi(pos.x + kBodyRadius, pos.y + kBodyRadius, pos.z + kBodyRadius);
    tree.collideTV(tree.m_root, btDbvtVolume::FromMM(lo, hi), hits);
    overlaps += hits.n;
  }
};

void BM_TriggerFloor(benchmark::State& state) {
  const bool spinning = state.range(0) != 0;
  const int count = static_cast<int>(state.range(1));
  const Field field(count);
  Floor floor(field, spinning);
  for (int i = 0; i < 10; ++i) floor.Frame();
  floor.overlaps = 0;
  for (auto _ : state) {
    floor.Frame();
    benchmark::DoNotOptimize(floor.spins.data());
  }
  const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  // Steps, not frames, find overlaps; per frame like the scene's counter
  // (which also counts each contact once a step).
  state.counters["overlapsPerFrame"] = static_cast<double>(floor.overlaps) / frames;
  state.counters["perObject"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int spinning : {0, 1})
    for (int n : {10, 100, 1000, 10000, 100000}) b->Args({spinning, n});
  b->ArgNames({"spinning", "N"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_TriggerField)->Apply(Sizes);
BENCHMARK(BM_TriggerFloor)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
