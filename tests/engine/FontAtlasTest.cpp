// UI font: UTF-8 decoding, and text laid out in its box the way panels
// expect (alignment, explicit and wrapped lines, centred block).
#include "engine/render/FontAtlas.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace gf::render {
namespace {

// Malformed input gives one U+FFFD for each bad byte, not one for each bad sequence: the surrogate
// ED A0 80 becomes three. Decoding picks up again at the next byte, so the z after a stray
// continuation byte survives.
TEST(DecodeUtf8, ReadsEveryLengthAndReplacesMalformedBytes) {
  struct Case {
    const char* name;
    std::string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"ascii", "Ab", U"Ab"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"cut short", "a\xE2\x82", U"a\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"stray continuation", "\x80z", U"\uFFFDz"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.name;
}

class Layout : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no layout test works with an
  // unloaded font.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(font_.Load(GF_FONT_FILE, error)) << error;
  }
  struct Extent {
    // Starts inside out so that the first quad replaces all four values. With no quads it stays
    // inverted, with minX above maxX.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  };
  static Extent Of(const std::vector<GlyphQuad>& q) {
    Extent e;
    for (const GlyphQuad& g : q) {
      e.minX = std::min(e.minX, g.min.x);
      e.maxX = std::max(e.maxX, g.max.x);
      e.minY = std::min(e.minY, g.min.y);
      e.maxY = std::max(e.maxY, g.max.y);
    }
    return e;
  }
  FontAtlas font_;
};

TEST_F(Layout, AlignmentPlacesTheLineInItsBox) {
  const Vec2 box(400.f, 60.f);
  const Extent left = Of(LayoutText(font_, "Menu", 30.f, box, TextAlign::Left));
  const Extent centre = Of(LayoutText(font_, "Menu", 30.f, box, TextAlign::Center));
  const Extent right = Of(LayoutText(font_, "Menu", 30.f, box, TextAlign::Right));
  // Layout coordinates have their origin at the box's centre, so a 400 wide box runs from -200 to
  // 200. The tolerance leaves room for the gap between a glyph's ink and its pen position.
  EXPECT_NEAR(left.minX, -200.f, 4.f);
  EXPECT_NEAR(right.maxX, 200.f, 4.f);
  // The sum is twice the ink's midpoint, so a tolerance of 3 allows the line to sit 1.5 off
  // centre.
  EXPECT_NEAR(centre.minX + centre.maxX, 0.f, 3.f);
  // An unknown alignment name falls back to Center and raises no error.
  EXPECT_EQ(ParseAlign("sideways"), TextAlign::Center);
}

TEST_F(Layout, LinesSplitAtNewlinesAndWrapToTheBoxAsACentredBlock) {
  const Extent one = Of(LayoutText(font_, "Gold", 30.f, {400.f, 200.f}, TextAlign::Center));
  const Extent two = Of(LayoutText(font_, "Gold\nGold", 30.f, {400.f, 200.f}, TextAlign::Center));
  // The same word twice, so the ink grows by exactly one line advance; lineHeight is per unit of
  // text size, hence the factor of 30.
  EXPECT_NEAR(two.maxY - two.minY, one.maxY - one.minY + font_.lineHeight() * 30.f, 2.f);
  EXPECT_NEAR(two.maxY + two.minY, 0.f, 12.f);  // ink of a centred block sits about the middle

  const std::string words = "Look at a bar and hold the touchpad until it fills";
  const Extent wide = Of(LayoutText(font_, words, 26.f, {2000.f, 60.f}, TextAlign::Center));
  const Extent wrapped = Of(LayoutText(font_, words, 26.f, {300.f, 200.f}, TextAlign::Center));
  EXPECT_GT(wide.maxX - wide.minX, 300.f);
  EXPECT_LE(wrapped.maxX - wrapped.minX, 300.f);
  // The ink of two lines covers one line advance plus the height of a letter, so passing two
  // advances takes at least three lines.
  EXPECT_GT(wrapped.maxY - wrapped.minY, 2.f * font_.lineHeight() * 26.f);
}

TEST_F(Layout, ACharacterTheFontLacksShowsAsAQuestionMark) {
  const auto missing = LayoutText(font_, "\xEE\x80\x80", 30.f, {100.f, 40.f}, TextAlign::Left);  // U+E000
  const auto question = LayoutText(font_, "?", 30.f, {100.f, 40.f}, TextAlign::Left);
  ASSERT_EQ(missing.size(), 1u);
  ASSERT_EQ(question.size(), 1u);
  // Equal texture coordinates mean both quads draw the same atlas glyph, not merely one of a
  // similar size.
  EXPECT_EQ(missing[0].uvMin, question[0].uvMin);
}

TEST_F(Layout, WarmedGlyphsAndKnownPairsLayOutAsFirstTimeWithoutTouchingTheAtlas) {
  FontAtlas warm;
  std::string error;
  ASSERT_TRUE(warm.Load(GF_FONT_FILE, error)) << error;
  warm.Warm(U"AVToaey .:0123456789");
  const std::string text = "AVA Today: 0:59.73";  // pairs the font kerns
  // The d in the text is not among the warmed characters, so this first pass has to bake it.
  // TakeDirty then clears the flag, and only the second pass is checked for touching the atlas.
  LayoutText(warm, text, 30.f, {400.f, 60.f}, TextAlign::Left);
  warm.TakeDirty();
  const auto again = LayoutText(warm, text, 30.f, {400.f, 60.f}, TextAlign::Left);
  EXPECT_FALSE(warm.TakeDirty()) << "a warmed glyph was baked again";
  const auto cold = LayoutText(font_, text, 30.f, {400.f, 60.f}, TextAlign::Left);
  ASSERT_EQ(again.size(), cold.size());
  for (size_t i = 0; i < cold.size(); ++i) {
    // Compared exactly, with no tolerance: a position must not depend on whether the glyph or pair
    // was met before.
    EXPECT_EQ(again[i].min, cold[i].min) << "glyph " << i;
    EXPECT_EQ(again[i].max, cold[i].max) << "glyph " << i;
  }
  // Makes sure the font does kern a pair used in the text; otherwise the comparison above would
  // say nothing about kerning.
  EXPECT_NE(font_.Kern(U'A', U'V'), 0.f);
}

TEST(FontAtlas, AFileThatIsNoFontIsRefusedByName) {
  FontAtlas font;
  std::string error;
  EXPECT_FALSE(font.Load("/nonexistent/font.ttf", error));
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
  // This file exists and can be read, so the refusal comes from its contents and not from opening
  // it.
  EXPECT_FALSE(font.Load(GF_FIXTURES_DIR "/render_panel.json", error));
  EXPECT_NE(error.find("not a TrueType font"), std::string::npos);
  // After failed loads the atlas can still be used, and lays out no quads.
  EXPECT_TRUE(LayoutText(font, "text", 30.f, {100.f, 40.f}, TextAlign::Left).empty());
}

}  // namespace
}  // namespace gf::render
