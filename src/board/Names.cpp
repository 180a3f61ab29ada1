/*
 * Turns raw bytes into a player name fit to keep, and into the folded form by which two names are
 * compared. Both entry points decode UTF-8 into code points first, so lengths and classes apply to
 * characters rather than bytes, and encode back at the end. NormalizePlayerName trims, measures
 * and checks the characters, then holds a bare folded copy against the refused list. The only
 * shared state is the locale handle, made on first use.
 */
#include "board/Names.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <cstdint>
#include <vector>

namespace gf::board {

namespace {

// Character classes for every script come from the C library's UTF-8
// locale, made once and never changed, so any thread may use it; the
// process's own locale stays whatever it was.
locale_t Utf8() {
  // The static's initialiser runs once even when threads race here. The locale's spelling differs
  // between systems, so two are tried; if neither exists the handle stays null and callers fall
  // back to their ASCII rules.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

bool IsLetterOrDigit(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const locale_t l = Utf8();
  // Without a locale, every character past ASCII is refused.
  return l && iswalnum_l(static_cast<wint_t>(c), l);
}

bool IsSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  const locale_t l = Utf8();
  // The no-break space is named because C libraries may leave it out of their space class.
  return c == 0xA0 || (l && iswspace_l(static_cast<wint_t>(c), l));
}

char32_t Fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  const locale_t l = Utf8();
  return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool Decode(std::string_view s, std::vector<char32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t c;
    if (b < 0x80) {
      extra = 0;
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
    } else {
      return false;
    }
    // With 3 bytes, a lead at i = 1 that needs 2 more gives 1 + 2 >= 3, so the loop below never
    // reads past the end.
    if (i + static_cast<size_t>(extra) >= s.size() && extra > 0) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
      c = (c << 6) | (n & 0x3F);
    }
    // The smallest code point each length may carry, indexed by `extra`. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Compared folded, with spaces, '-' and '_' taken out. Whole names only: a
// list of pieces would refuse real names that happen to contain them.
constexpr std::array kRefused = {
    "admin",    "administrator", "moderator", "mod",  "root",   "system",    "server",    "gazeflight", "board",
    "official", "support",       "staff",     "null", "none",   "undefined", "anonymous", "everyone",   "nobody",
    "fuck",     "fucker",        "shit",      "cunt", "bitch",  "asshole",   "nigger",    "nigga",      "faggot",
    "fag",      "retard",        "whore",     "slut", "rapist", "hitler",    "nazi",
};

}  // namespace

std::optional<std::string> NormalizePlayerName(std::string_view raw, std::string& why) {
  std::vector<char32_t> chars;
  if (!Decode(raw, chars)) {
    why = "the name is not valid UTF-8 text";
    return std::nullopt;
  }
  size_t first = 0, last = chars.size();
  while (first < last && IsSpace(chars[first])) ++first;
  while (last > first && IsSpace(chars[last - 1])) --last;
  if (first == last) {
    why = "the name is empty";
    return std::nullopt;
  }
  // Counted in code points: 20 two-byte letters fill 40 bytes and still pass.
  if (last - first > kMaxNameCharacters) {
    why = "the name is longer than " + std::to_string(kMaxNameCharacters) + " characters";
    return std::nullopt;
  }
  // "Ad-min" leaves "Ad-min" in `kept` and "admin" in `bare`; only `kept` is returned.
  std::string kept, bare;
  for (size_t i = first; i < last; ++i) {
    const char32_t c = chars[i];
    // Trimming accepts any white space, but inside a name only the plain space does, so an inner
    // tab is refused.
    const bool joiner = c == ' ' || c == '-' || c == '_';
    if (!joiner && !IsLetterOrDigit(c)) {
      why = "a name may hold only letters, digits, spaces, '-' and '_'";
      return std::nullopt;
    }
    Encode(c, kept);
    if (!joiner) Encode(Fold(c), bare);
  }
  for (const char* refused : kRefused)
    if (bare == refused) {
      why = "that name is not available";
      return std::nullopt;
    }
  return kept;
}

std::string FoldPlayerName(std::string_view name) {
  std::vector<char32_t> chars;
  // Undecodable bytes come back unchanged, as there is no way to report an error here.
  if (!Decode(name, chars)) return std::string(name);
  std::string out;
  // Joiners stay in this form, so "Ad-a" and "Ada" are different names.
  for (const char32_t c : chars) Encode(Fold(c), out);
  return out;
}

}  // namespace gf::board
