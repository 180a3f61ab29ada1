// The reticle floats ahead of the view at a size that stays constant on
// screen, and shows the fill of the bar under the gaze.
#include "gaze/Reticle.h"

#include <gtest/gtest.h>

#include "engine/render/Render.h"
#include "gaze/GazeTarget.h"
#include "gaze/GazeTestKit.h"
#include "gaze/HeadsetInput.h"
#include "gaze/SelectionBar.h"

namespace gf {
namespace {

TEST(ReticleTest, SitsAheadOfTheViewAndShowsTheGazedBarsFill) {
  auto s = std::make_unique<Scene>("reticle");
  s->CreateObject("Input")->AddComponent<HeadsetInput>();
  GameObject* head = s->CreateObject("Head");
  head->transform().SetLocalPosition(Vec3(0.f, 1.f, 0.f));
  head->transform().SetLocalRotation(math::Euler(0.f, 90.f, 0.f));
  GameObject* dot = s->CreateObject("Reticle");
  auto* reticle = dot->AddComponent<Reticle>();
  auto* mesh = dot->AddComponent<MeshRenderer>();
  reticle->view = &head->transform();
  GameObject* barObj = s->CreateObject("Bar");
  auto* target = barObj->AddComponent<GazeTarget>();
  barObj->AddComponent<SelectionBar>();
  gazetest::Run(std::move(s));

  gazetest::Frames(1);
  EXPECT_NEAR(glm::length(dot->transform().position() - Vec3(reticle->defaultDistance, 1.f, 0.f)), 0.f, 1e-4f);
  EXPECT_NEAR(dot->transform().localScale().x, reticle->defaultDistance * reticle->size, 1e-6f);
  EXPECT_EQ(mesh->material().GetFloat("_Fill", -1.f), 0.f);

  Gaze::SetCurrentForTest(target);
  HeadsetDevice::SetTouchpad(true);
  gazetest::Advance(1.0, 0.05);
  EXPECT_NEAR(mesh->material().GetFloat("_Fill"), 0.5f, 0.05f);
  // Filling, the ring stands out larger than the resting dot.
  EXPECT_NEAR(dot->transform().localScale().x, reticle->defaultDistance * reticle->size * (1.f + reticle->fillGrowth),
              1e-5f);

  Gaze::SetCurrentForTest(nullptr);
  gazetest::Frames(2);
  EXPECT_EQ(mesh->material().GetFloat("_Fill", -1.f), 0.f);
  EXPECT_NEAR(dot->transform().localScale().x, reticle->defaultDistance * reticle->size, 1e-6f);
  gazetest::Stop();
}

}  // namespace
}  // namespace gf
