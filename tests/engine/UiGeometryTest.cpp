// World-space UI to triangles: group alpha through ancestors, what is left
// out, the draw order of panels and their parts, and fills cropped from the
// left.
#include "engine/render/UiGeometry.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/Scene.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/Render.h"

namespace gf::render {
namespace {

class UiGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(font_.Load(GF_FONT_FILE, error)) << error;
  }
  GameObject* Object(const char* name, Vec3 position, GameObject* parent = nullptr) {
    GameObject* o = scene_.CreateObject(name, parent);
    o->transform().SetLocalPosition(position);
    return o;
  }
  Image* AddImage(GameObject* o, Vec2 size) {
    auto* i = o->AddComponent<Image>();
    i->size = size;
    return i;
  }
  std::vector<UiVertex> Build() {
    if (!scene_.isActivated()) scene_.Activate();
    std::vector<UiVertex> out;
    BuildUi(scene_, Vec3(0.f), font_, out);
    return out;
  }
  Scene scene_;
  FontAtlas font_;
};

TEST_F(UiGeometry, AlphaIsTheProductOfCanvasGroupsOnTheObjectAndItsAncestors) {
  GameObject* panel = Object("Panel", {0, 0, 3});
  panel->AddComponent<CanvasGroup>()->alpha = 0.5f;
  GameObject* bar = Object("Bar", {0, 0, 0}, panel);
  bar->AddComponent<CanvasGroup>()->alpha = 0.4f;
  AddImage(bar, {100, 20})->color.a = 0.5f;
  const auto v = Build();
  ASSERT_EQ(v.size(), 6u);
  for (const UiVertex& x : v) EXPECT_FLOAT_EQ(x.color.a, 0.5f * 0.4f * 0.5f);
  EXPECT_FLOAT_EQ(GroupAlpha(*bar), 0.2f);
}

TEST_F(UiGeometry, InvisibleElementsGiveNoTriangles) {
  GameObject* faded = Object("Faded", {0, 0, 3});
  faded->AddComponent<CanvasGroup>()->alpha = 0.f;
  faded->AddComponent<Text>()->SetText("gone");
  GameObject* off = Object("Off", {0, 0, 3});
  AddImage(off, {100, 20});
  off->SetActiveSelfNoNotify(false);
  Image* empty = AddImage(Object("Empty", {0, 0, 3}), {100, 20});
  empty->filled = true;
  empty->fillAmount = 0.f;
  Object("Bare", {0, 0, 3})->AddComponent<Canvas>();  // a canvas with a clear background
  EXPECT_TRUE(Build().empty());
}

TEST_F(UiGeometry, PanelsDrawBackToFrontAndTheirPartsInHierarchyOrder) {
  GameObject* near = Object("Near", {0, 0, 2});
  near->AddComponent<Canvas>()->background = Color(0.f, 0.f, 1.f, 1.f);
  GameObject* child = Object("Child", {0, 0, -1}, near);
  AddImage(child, {10, 10})->color = Color(0.f, 1.f, 0.f, 1.f);
  GameObject* far = Object("Far", {0, 0, 6});
  AddImage(far, {10, 10})->color = Color(1.f, 0.f, 0.f, 1.f);
  const auto v = Build();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0].color, Color(1.f, 0.f, 0.f, 1.f));   // the far one first,
  EXPECT_EQ(v[6].color, Color(0.f, 0.f, 1.f, 1.f));   // then the near backing,
  EXPECT_EQ(v[12].color, Color(0.f, 1.f, 0.f, 1.f));  // then what lies on it
  EXPECT_EQ(static_cast<UiShape>(static_cast<int>(v[6].shape.x)), UiShape::Panel);
}

TEST_F(UiGeometry, AFilledImageIsCroppedFromTheLeftInsideItsFullShape) {
  Image* fill = AddImage(Object("Fill", {0, 0, 3}), {100, 20});
  fill->sprite = Sprite::Get("bar_filled");
  fill->filled = true;
  fill->fillAmount = 0.25f;
  const auto v = Build();
  ASSERT_EQ(v.size(), 6u);
  float minX = 1e9f, maxX = -1e9f;
  for (const UiVertex& x : v) {
    minX = std::min(minX, x.position.x);
    maxX = std::max(maxX, x.position.x);
    EXPECT_EQ(x.shape.y, 50.f);  // the rounded outline is still the whole bar's
  }
  EXPECT_FLOAT_EQ(minX, -50.f);
  EXPECT_FLOAT_EQ(maxX, -25.f);
  EXPECT_EQ(v[0].color, Sprite::Get("bar_filled")->tint);
}

TEST_F(UiGeometry, ACaptionShowsOnlyWhileItsLabelHasWords) {
  // The console's count repeats the HUD's and its caption repeats the HUD
  // caption: all of them stay blank while the HUD's count is blank.
  GameObject* count = Object("Count", {0, 0, 3});
  Text* countText = count->AddComponent<Text>();
  Text* caption = Object("Caption", {0, 0.5f, 0}, count)->AddComponent<Text>();
  caption->SetText("GEMS");
  caption->caption = true;
  GameObject* console = Object("Console", {0, -1, 3});
  console->AddComponent<Text>()->source = countText;
  Text* consoleCaption = Object("Caption", {0, 0.5f, 0}, console)->AddComponent<Text>();
  consoleCaption->source = caption;
  consoleCaption->caption = true;

  EXPECT_TRUE(Build().empty());
  countText->SetText("0/4");
  // A quad a glyph: "0/4" and "GEMS", each twice.
  EXPECT_EQ(Build().size(), 6u * 2u * (3u + 4u));
  countText->SetText("");
  EXPECT_TRUE(Build().empty());
}

}  // namespace
}  // namespace gf::render
