/*
 * Text goes from UTF-8 to code points, then to lines wrapped at the box width, then to one
 * textured quad for each character with ink. Measuring and placing both fetch glyphs through the
 * same lookup, which bakes on a miss, so laying out text can itself change the atlas image and
 * mark it for upload. Glyph and kerning results are cached in em units and scaled by the font size
 * only in LayoutText. Load must succeed first; until then lookups give empty glyphs and layout
 * gives no quads.
 */
#include "engine/render/FontAtlas.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/Log.h"

namespace gf::render {

struct FontAtlas::Impl {
  stbtt_fontinfo font{};  // the parsed font; it reads fontData_ in place
  float scale = 1.f;      // font units to atlas pixels at kBakeEm
  float emScale = 1.f;    // font units to em
};

FontAtlas::FontAtlas() : impl_(new Impl) {}
FontAtlas::~FontAtlas() { delete impl_; }

bool FontAtlas::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the UI font " + path;
    return false;
  }
  // The parsed font keeps pointing into this buffer, so its contents must stay put for as long as
  // glyphs are baked or pairs kerned.
  fontData_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = stbtt_GetFontOffsetForIndex(fontData_.data(), 0);
  if (fontData_.size() < 12 || offset < 0 || !stbtt_InitFont(&impl_->font, fontData_.data(), offset)) {
    error = "the UI font " + path + " is not a TrueType font";
    fontData_.clear();
    return false;
  }
  impl_->scale = stbtt_ScaleForMappingEmToPixels(&impl_->font, kBakeEm);
  // With 2048 font units to the em, scale is 48/2048 and emScale 1/2048, so an ascent of 1900
  // units becomes about 0.93 em.
  impl_->emScale = impl_->scale / kBakeEm;
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->font, &asc, &desc, &gap);
  ascent_ = asc * impl_->emScale;
  descent_ = desc * impl_->emScale;
  lineGap_ = gap * impl_->emScale;
  pixels_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  // The cached glyphs hold positions in the image just blanked, so both go together; references
  // handed out by Get end here.
  glyphs_.clear();
  kerning_.clear();
  shelfX_ = shelfY_ = 1;
  shelfH_ = 0;
  loaded_ = true;
  dirty_ = true;
  return true;
}

bool FontAtlas::Bake(char32_t cp, Glyph& g) {
  const int index = stbtt_FindGlyphIndex(&impl_->font, static_cast<int>(cp));
  // Index 0 means the font has no such character. A space is let through even so, and never turns
  // into a question mark.
  if (index == 0 && cp != U' ') return false;
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&impl_->font, index, &adv, &lsb);
  g.advance = adv * impl_->emScale;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  // The outline sits at 128 and the value falls by 128/6, about 21, per pixel outside it, reaching
  // 0 at the edge of the 6-pixel padding.
  unsigned char* sdf =
      stbtt_GetGlyphSDF(&impl_->font, impl_->scale, index, kPadding, 128, 128.f / kPadding, &w, &h, &xoff, &yoff);
  if (!sdf) return true;  // a space: advance only
  // Glyphs fill rows from left to right with one texel between them, so filtering doesn't pick up
  // a neighbour. At x 1000 a glyph 40 wide would need 1041 of 1024 texels, so a new row starts
  // below the tallest glyph of this one.
  if (shelfX_ + w + 1 > kAtlasSize) {
    shelfX_ = 1;
    shelfY_ += shelfH_ + 1;
    shelfH_ = 0;
  }
  if (shelfY_ + h + 1 > kAtlasSize) {
    stbtt_FreeSDF(sdf, nullptr);
    if (!fullWarned_) Debug::Warning("the UI font atlas is full; some characters are not shown");
    fullWarned_ = true;
    // Counts as baked: the glyph is cached with its advance but no ink, so the text keeps a gap
    // there and the bake isn't tried again each frame.
    return true;
  }
  for (int y = 0; y < h; ++y)
    std::memcpy(&pixels_[static_cast<size_t>(shelfY_ + y) * kAtlasSize + shelfX_], sdf + y * w, w);
  stbtt_FreeSDF(sdf, nullptr);
  const float inv = 1.f / kAtlasSize;
  g.uvMin = Vec2(shelfX_ * inv, shelfY_ * inv);
  g.uvMax = Vec2((shelfX_ + w) * inv, (shelfY_ + h) * inv);
  // The library measures yoff downward from the baseline to the top of the bitmap, so the signs
  // flip for +Y up. With yoff -40 and h 50 the quad runs from -10/48 to 40/48 em. The padding is
  // part of the quad.
  g.min = Vec2(xoff / kBakeEm, -(yoff + h) / kBakeEm);
  g.max = Vec2((xoff + w) / kBakeEm, -yoff / kBakeEm);
  g.visible = true;
  shelfX_ += w + 1;
  shelfH_ = std::max(shelfH_, h);
  dirty_ = true;
  return true;
}

const FontAtlas::Glyph& FontAtlas::Get(char32_t cp) {
  static const Glyph kNone{};
  if (!loaded_) return kNone;
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
  Glyph g;
  if (!Bake(cp, g)) {
    // Missing from the font: show the question mark in its place.
    if (cp == U'?') return glyphs_[cp] = g;
    // The copy shares the question mark's place in the atlas and takes no room of its own. The
    // recursion is one level deep, since a missing '?' is cached above as an empty glyph.
    return glyphs_[cp] = Get(U'?');
  }
  return glyphs_[cp] = g;
}

void FontAtlas::Warm(std::u32string_view codepoints) {
  for (const char32_t cp : codepoints) Get(cp);
}

float FontAtlas::Kern(char32_t left, char32_t right) const {
  if (!loaded_) return 0.f;
  // The left character fills the high 32 bits, so "AV" and "VA" have separate entries.
  const uint64_t pair = uint64_t{left} << 32 | right;
  if (auto it = kerning_.find(pair); it != kerning_.end()) return it->second;
  if (kerning_.size() >= 8192) kerning_.clear();  // text from elsewhere (names) may bring any pairs
  return kerning_[pair] = stbtt_GetCodepointKernAdvance(&impl_->font, static_cast<int>(left), static_cast<int>(right)) *
                          impl_->emScale;
}

TextAlign ParseAlign(std::string_view name) {
  if (name == "left") return TextAlign::Left;
  if (name == "right") return TextAlign::Right;
  return TextAlign::Center;
}

// For example, C3 A9 gives 3 from the lead byte, then 3 << 6 | 0x29 = U+00E9.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= s.size()) {
        ok = false;
        break;
      }
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are as malformed as a broken sequence.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Only the lead byte is skipped, so a valid character right after a broken sequence
      // survives: E2 82 41 reads as U+FFFD, U+FFFD, 'A'.
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

namespace {

// Sums advances and kerning just as LayoutText moves its pen; the two must agree or centred and
// right-aligned lines drift.
float Width(FontAtlas& font, std::u32string_view s) {
  float w = 0.f;
  for (size_t i = 0; i < s.size(); ++i) {
    w += font.Get(s[i]).advance;
    if (i + 1 < s.size()) w += font.Kern(s[i], s[i + 1]);
  }
  return w;
}

// Greedy wrap at spaces; a word wider than the box keeps a line of its own.
void Wrap(FontAtlas& font, std::u32string_view line, float maxWidth, std::vector<std::u32string>& out) {
  // A width of zero or less turns wrapping off. A blank line also leaves here, as one empty entry,
  // so it keeps its height.
  if (maxWidth <= 0.f || Width(font, line) <= maxWidth) {
    out.emplace_back(line);
    return;
  }
  std::u32string current;
  size_t i = 0;
  while (i < line.size()) {
    size_t end = line.find(U' ', i);
    if (end == std::u32string_view::npos) end = line.size();
    const std::u32string_view word = line.substr(i, end - i);
    std::u32string candidate = current.empty() ? std::u32string(word) : current + U' ' + std::u32string(word);
    // The whole candidate is measured again so that kerning around the space counts. The space at
    // a break is dropped, and the first word is taken whatever its width.
    if (!current.empty() && Width(font, candidate) > maxWidth) {
      out.push_back(current);
      current = std::u32string(word);
    } else {
      current = std::move(candidate);
    }
    i = end + 1;
  }
  out.push_back(current);
}

}  // namespace

std::vector<GlyphQuad> LayoutText(FontAtlas& font, std::string_view utf8, float fontSize, Vec2 box, TextAlign align) {
  std::vector<GlyphQuad> quads;
  // Written as a negation so that a NaN size is refused too.
  if (!font.loaded() || !(fontSize > 0.f)) return quads;
  const std::u32string text = DecodeUtf8(utf8);
  std::vector<std::u32string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find(U'\n', start);
    std::u32string_view line = std::u32string_view(text).substr(start, nl == std::u32string::npos ? nl : nl - start);
    if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
    // Wrap measures in em, so the box width is divided by the font size: 360 units at size 36 is
    // 10 em.
    Wrap(font, line, box.x / fontSize, lines);
    if (nl == std::u32string::npos) break;
    start = nl + 1;
  }

  const float lineH = font.lineHeight() * fontSize;
  // Wrap adds at least one line per call, so the subtraction can't go below zero. At size 34 with
  // ascent 0.8 and descent -0.2, one line is 34 high and its baseline lands at 17 - 27.2 = -10.2.
  const float blockH = (lines.size() - 1) * lineH + (font.ascent() - font.descent()) * fontSize;
  float baseline = blockH * 0.5f - font.ascent() * fontSize;
  for (const std::u32string& line : lines) {
    const float w = Width(font, line) * fontSize;
    float x = -w * 0.5f;
    if (align == TextAlign::Left) x = -box.x * 0.5f;
    if (align == TextAlign::Right) x = box.x * 0.5f - w;
    for (size_t i = 0; i < line.size(); ++i) {
      const FontAtlas::Glyph& g = font.Get(line[i]);
      if (g.visible)
        quads.push_back({Vec2(x, baseline) + g.min * fontSize, Vec2(x, baseline) + g.max * fontSize, g.uvMin, g.uvMax});
      // The pen moves on for glyphs without ink as well, which is how spaces take up room.
      x += g.advance * fontSize;
      if (i + 1 < line.size()) x += font.Kern(line[i], line[i + 1]) * fontSize;
    }
    baseline -= lineH;
  }
  return quads;
}

}  // namespace gf::render
