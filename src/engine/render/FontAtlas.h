// FontAtlas: the UI font as a signed-distance atlas, and text layout on it.
//
//   FontAtlas font;  font.Load(path, error);          // a TrueType file
//   auto quads = LayoutText(font, "Play", 34.f, {360, 70}, TextAlign::Center);
//   if (font.TakeDirty()) upload font.pixels()        // a one-channel image
//
// Glyphs are baked on first use (a distance field stays sharp from small
// labels to big titles, so one size serves every panel); the atlas image
// grows only by new glyphs, and TakeDirty says when it must be uploaded
// again. A character the font lacks shows as '?'; when the atlas is full,
// further new characters are left out with one warning.
//
// Layout works in the text's own local units: the box of `size` is centred
// on the origin, +X right, +Y up, lines split at '\n' and wrapped at spaces
// to the box width, the block of lines centred vertically.
//
// Never touches GL; tests lay out text without a context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"

namespace gf::render {

class FontAtlas {
 public:
  struct Glyph {
    float advance = 0.f;          // em units
    Vec2 min{0.f}, max{0.f};      // quad about the pen, em units, +Y up
    Vec2 uvMin{0.f}, uvMax{0.f};  // uvMin is the top-left texel corner
    bool visible = false;         // has ink in the atlas
  };

  static constexpr int kAtlasSize = 1024;
  static constexpr float kBakeEm = 48.f;  // atlas pixels per em
  static constexpr int kPadding = 6;      // distance field spread, atlas pixels

  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  bool Load(const std::string& path, std::string& error);
  bool loaded() const { return loaded_; }

  const Glyph& Get(char32_t codepoint);
  // Bakes these now rather than on first use: a glyph's distance field is
  // a millisecond or more of a browser's frame.
  void Warm(std::u32string_view codepoints);
  float Kern(char32_t left, char32_t right) const;  // em units
  float ascent() const { return ascent_; }          // em units, positive
  float descent() const { return descent_; }        // em units, negative
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }

  const std::vector<uint8_t>& pixels() const { return pixels_; }
  bool TakeDirty() {
    const bool d = dirty_;
    dirty_ = false;
    return d;
  }

 private:
  bool Bake(char32_t codepoint, Glyph& out);
  struct Impl;
  Impl* impl_ = nullptr;
  std::vector<uint8_t> fontData_;
  std::vector<uint8_t> pixels_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  // Every label is laid out again each frame, and the font's kerning table
  // is searched by glyph index: each pair is looked up once.
  mutable std::unordered_map<uint64_t, float> kerning_;
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0.f;
  bool loaded_ = false, dirty_ = false, fullWarned_ = false;
};

enum class TextAlign { Left, Center, Right };
TextAlign ParseAlign(std::string_view name);  // unknown names centre

struct GlyphQuad {
  Vec2 min, max;      // local units
  Vec2 uvMin, uvMax;  // uvMin at the quad's top-left
};

// UTF-8 to code points; a malformed byte reads as U+FFFD.
std::u32string DecodeUtf8(std::string_view s);

std::vector<GlyphQuad> LayoutText(FontAtlas& font, std::string_view utf8, float fontSize, Vec2 box, TextAlign align);

}  // namespace gf::render
