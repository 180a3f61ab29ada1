// Physics costs in a crowded level: one fixed step (transforms to Bullet,
// integration, write-back, trigger pairs and their diff) with 10,000 trigger
// spheres and one ship flying through them, and one gaze ray among them.
// First arg 0: the spheres are scene roots; 1: children of a level root, as
// collectibles are in the game. Second arg: how many spheres.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/Scene.h"
#include "engine/physics/Physics.h"

namespace {

using namespace gf;

int g_triggerCalls = 0;

struct Counter : Component {
  void OnTriggerEnter(Collider&) override { ++g_triggerCalls; }
  void OnTriggerStay(Collider&) override { ++g_triggerCalls; }
  void OnTriggerExit(Collider&) override { ++g_triggerCalls; }
};

// Spheres of radius 1 on a jittered grid 9 m apart, filling a 200 m cube at
// 10,000, so the ship is inside one now and then.
struct Field {
  std::unique_ptr<Scene> scene;
  GameObject* ship = nullptr;
  Rigidbody* body = nullptr;

  Field(bool parented, int count) {
    Physics::Reset();
    scene = std::make_unique<Scene>("bench");
    GameObject* level = parented ? scene->CreateObject("Level") : nullptr;
    if (level) level->transform().SetLocalPosition(Vec3(1.f, 2.f, 3.f));
    uint32_t seed = 12345;
    auto jitter = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return (static_cast<float>(seed >> 8) / 16777216.f - 0.5f) * 4.f;
    };
    for (int i = 0; i < count; ++i) {
      const int x = i % 22, y = (i / 22) % 22, z = i / 484;
      GameObject* o = scene->CreateObject("Pickup", level);
      o->transform().SetLocalPosition(Vec3(x * 9.f - 100.f + jitter(), y * 9.f - 100.f + jitter(), z * 9.f - 100.f));
      auto* c = o->AddComponent<SphereCollider>();
      c->radius = 1.f;
      c->isTrigger = true;
    }
    ship = scene->CreateObject("Ship");
    ship->transform().SetLocalPosition(Vec3(-100.f, -100.f, -100.f));
    ship->AddComponent<SphereCollider>()->radius = 1.5f;
    ship->AddComponent<Counter>();
    body = ship->AddComponent<Rigidbody>();
    scene->Activate();
    body->SetVelocity(Vec3(40.f, 36.f, 44.f));  // across grid cells at a slant
  }
  ~Field() {
    scene.reset();
    Physics::Reset();
  }

  // Keeps the ship inside the field.
  void Wrap() {
    Vec3 p = ship->transform().localPosition();
    bool out = false;
    for (int k = 0; k < 3; ++k)
      if (p[k] > 100.f) {
        p[k] -= 200.f;
        out = true;
      }
    if (out) ship->transform().SetLocalPosition(p);
  }
};

void BM_StepWithTenThousandTriggers(benchmark::State& state) {
  Field field(state.range(0) != 0, static_cast<int>(state.range(1)));
  g_triggerCalls = 0;
  for (auto _ : state) {
    field.body->AddForce(Vec3(0.f, 0.f, 1.f));
    Physics::Step(0.02f);
    field.Wrap();
  }
  state.counters["triggerCallsPerStep"] =
      benchmark::Counter(static_cast<double>(g_triggerCalls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StepWithTenThousandTriggers)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({1, 1000})
    ->Unit(benchmark::kMicrosecond);

void BM_RaycastAmongTenThousandTriggers(benchmark::State& state) {
  Field field(state.range(0) != 0, static_cast<int>(state.range(1)));
  Physics::Step(0.02f);
  int hits = 0;
  float yaw = 0.f;
  for (auto _ : state) {
    yaw += 0.37f;
    const Ray ray{Vec3(0.f), math::Euler(10.f, yaw, 0.f) * math::Forward()};
    RaycastHit hit;
    hits += Physics::Raycast(ray, 500.f, hit) ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hitRate"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaycastAmongTenThousandTriggers)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({1, 1000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
