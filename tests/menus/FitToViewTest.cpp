// The main menu's panels on a flat screen: whole at every field of view a
// window's player may choose, in a wide window, a squarer one and a phone
// held upright, and exactly where the scene put them wherever they already
// fit (the default view) or where the wearer turns to see them (a headset).
#include "menus/FitToView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneLoader.h"
#include "gaze/HeadsetDevice.h"

namespace gf {
namespace {

TEST(FitToView, TheMainMenuPanelsAreWholeInEveryFlatView) {
  Prefs::OpenInMemory();
  std::string error;
  ASSERT_TRUE(SceneManager::LoadNow("main", error)) << error;
  Camera* camera = Camera::main();
  ASSERT_TRUE(camera);
  struct Panel {
    GameObject* object;
    Vec3 position, scale;
  };
  std::vector<Panel> panels;
  for (const char* path : {"/Menus/Start", "/Menus/Settings", "/Menus/LevelSelect", "/Menus/NameKeyboard"}) {
    GameObject* o = Scene::Find(path);
    ASSERT_TRUE(o) << path;
    o->SetActive(true);
    ASSERT_TRUE(o->GetComponent<FitToView>()) << path;
    panels.push_back({o, o->transform().position(), o->transform().localScale()});
  }

  struct View {
    const char* name;
    bool flat;
    float fieldOfView, aspect;
    bool asTheSceneHasIt;
  } const views[] = {
      {"a window at the narrowest view", true, 50.f, 16.f / 9.f, false},
      {"a squarer window at the narrowest view", true, 50.f, 4.f / 3.f, false},
      {"a phone held upright", true, 104.f, 9.f / 16.f, false},
      {"the default view", true, 75.f, 16.f / 9.f, true},
      {"the widest view", true, 100.f, 16.f / 9.f, true},
      {"a headset's eye, narrower than the panels", false, 50.f, 0.9f, true},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    HeadsetDevice::SetFlatView(v.flat);
    camera->fieldOfView = v.fieldOfView;
    camera->aspect = v.aspect;
    for (int i = 0; i < 2; ++i) Engine::Frame(1.0 / 90);
    const Vec3 eye = camera->transform().position();
    const float up = std::tan(0.5f * v.fieldOfView * math::kDeg2Rad);
    const float across = up * v.aspect;
    for (const Panel& p : panels) {
      SCOPED_TRACE(p.object->name);
      const Transform& t = p.object->transform();
      if (v.asTheSceneHasIt) {
        EXPECT_EQ(t.position(), p.position);
        EXPECT_EQ(t.localScale(), p.scale);
        continue;
      }
      const Vec2 half = 0.5f * p.object->GetComponent<Canvas>()->size * Vec2(t.lossyScale());
      const Vec3 at = t.position() - eye;
      EXPECT_LE(std::abs(at.y) + half.y, at.z * up) << "cut at the top or bottom";
      EXPECT_LE(std::abs(at.x) + half.x, at.z * across) << "cut at a side";
      // Shrunk no more than it must: then an edge is within a few degrees of the view's.
      if (t.localScale() == p.scale) continue;
      const float spare = std::min(std::atan(up) - std::atan((std::abs(at.y) + half.y) / at.z),
                                   std::atan(across) - std::atan((std::abs(at.x) + half.x) / at.z));
      EXPECT_LT(spare, 3.f * math::kDeg2Rad);
    }
  }
  SceneManager::Unload();
  Time::Reset();
}

}  // namespace
}  // namespace gf
