// The snap on enable: world position only, once per enable, not a follow.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Scene.h"
#include "flight/FollowTarget.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

// One enable should copy the target's world position and nothing else, so both objects sit under
// displaced parents and the mover's own rotation and scale are checked afterwards. The target is
// then moved twice over: once while the mover stays enabled, and once seen through a disable and
// enable.
TEST(FollowTarget, SnapsToTheTargetsWorldPositionOnEachEnableOnly) {
  auto s = std::make_unique<Scene>("snap");
  GameObject* ship = s->CreateObject("Ship");
  ship->transform().SetLocalPosition(Vec3(10.f, 0.f, 0.f));
  GameObject* target = s->CreateObject("Seat", ship);  // world position comes from the parent too
  target->transform().SetLocalPosition(Vec3(0.f, 2.f, 0.f));
  target->transform().SetLocalRotation(math::Euler(0.f, 90.f, 0.f));
  GameObject* stand = s->CreateObject("Stand");
  GameObject* mover = s->CreateObject("Marker", stand);
  stand->transform().SetLocalPosition(Vec3(0.f, 0.f, -5.f));
  // The scaled, shifted parent exposes a mix-up of local and world space: writing (10, 2, 0) as a
  // local position would land at world (20, 4, -5).
  stand->transform().SetLocalScale(Vec3(2.f));
  mover->transform().SetLocalRotation(math::Euler(10.f, 0.f, 0.f));
  auto* follow = mover->AddComponent<FollowTarget>();
  follow->target = &target->transform();
  testkit::Run(std::move(s));

  auto near = [](Vec3 a, Vec3 b) { return glm::length(a - b) < 1e-5f; };
  EXPECT_TRUE(near(mover->transform().position(), Vec3(10.f, 2.f, 0.f)));
  EXPECT_EQ(mover->transform().localRotation(), math::Euler(10.f, 0.f, 0.f));
  EXPECT_EQ(mover->transform().localScale(), Vec3(1.f));

  ship->transform().SetLocalPosition(Vec3(-3.f, 0.f, 0.f));
  testkit::Advance(0.1);
  EXPECT_TRUE(near(mover->transform().position(), Vec3(10.f, 2.f, 0.f))) << "it does not follow";

  // Toggling the object triggers a second snap, now to -3 + 0 and 0 + 2, hence (-3, 2, 0).
  mover->SetActive(false);
  mover->SetActive(true);
  EXPECT_TRUE(near(mover->transform().position(), Vec3(-3.f, 2.f, 0.f)));
  testkit::Stop();
}

}  // namespace
}  // namespace gf
