/*
 * Converts between values, bytes and pasteable text. The Put functions append to a string and
 * Reader takes the same layouts back, moving a cursor over bytes it does not own. For text,
 * ToCodeText puts a prefix and version before the base64, and FromCodeText checks these in turn
 * before decoding. ChecksummedBody then splits the bytes into the covered part and its trailing
 * CRC.
 */
#include "play/ByteCodec.h"

#include <array>
#include <cstring>

namespace gf::codec {

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One bit of the reflected CRC-32 division; eight rounds give the effect of a whole byte, so
      // the loop below needs one lookup per byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Starting from all ones makes leading zero bytes count. Empty input returns 0, as the final
  // inversion undoes the start value.
  uint32_t c = 0xFFFFFFFFu;
  for (const unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Writes seven bits per byte, lowest first, with the top bit set while more follow. 300 becomes
// 0xAC 0x02; 0 still takes one byte, and the largest value takes ten.
void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>(static_cast<uint8_t>(v) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void PutU32(std::string& out, uint32_t v) {
  // Shifting rather than copying memory fixes the order as lowest byte first on every machine.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutFloat(std::string& out, float f) {
  uint32_t b;
  // Copies the bit pattern, so the value comes back exactly, negative zero included, with no
  // rounding through text.
  std::memcpy(&b, &f, sizeof b);
  PutU32(out, b);
}

void PutDouble(std::string& out, double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  PutU64(out, b);
}

bool Reader::Varint(uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p_ == end_) return false;
    const auto b = static_cast<uint8_t>(*p_++);
    // Nine bytes have filled 63 bits, so the tenth may add only one. This also refuses a tenth
    // byte that asks for an eleventh.
    if (shift == 63 && b > 1) return false;  // would not fit 64 bits
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

bool Reader::U8(uint8_t& v) {
  if (p_ == end_) return false;
  v = static_cast<uint8_t>(*p_++);
  return true;
}

bool Reader::U32(uint32_t& v) {
  // The length is checked before the first byte is taken, so a failed read leaves the cursor and v
  // as they were. Varint differs: it may fail after consuming bytes.
  if (left() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(*p_++)) << (8 * i);
  return true;
}

bool Reader::U64(uint64_t& v) {
  if (left() < 8) return false;
  v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(*p_++)) << (8 * i);
  return true;
}

bool Reader::Float(float& f) {
  uint32_t b;
  if (!U32(b)) return false;
  std::memcpy(&f, &b, sizeof f);
  return true;
}

bool Reader::Double(double& d) {
  uint64_t b;
  if (!U64(b)) return false;
  std::memcpy(&d, &b, sizeof d);
  return true;
}

bool Reader::Bytes(size_t n, std::string_view& out) {
  if (left() < n) return false;
  // The result points into the reader's input, which must outlive it.
  out = std::string_view(p_, n);
  p_ += n;
  return true;
}

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string Base64Url(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += kBase64[(v >> (6 * k)) & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One byte left gives two characters, two give three, and the unused low bits are zero. The
    // single byte 0xFF becomes "_w" (63, then 48).
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    if (rest == 2) out += kBase64[(v >> 6) & 63];
  }
  return out;
}

bool FromBase64Url(std::string_view text, std::string& out) {
  // A lone last character carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return false;
  out.clear();
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '-')
      v = 62;
    else if (c == '_')
      v = 63;
    else
      return false;
    // Old bits fall off the top harmlessly: at most 12 low bits are still needed here.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Two or four bits can be left over. "_w" leaves four zeros and passes; "_x" would give the same
  // byte 0xFF but leaves a 1, so it is refused.
  return (acc & ((1u << bits) - 1)) == 0;
}

std::string ToCodeText(std::string_view bytes, const CodeText& kind) {
  return std::string(kind.prefix) + std::to_string(kind.version) + ":" + Base64Url(bytes);
}

bool FromCodeText(std::string_view text, const CodeText& kind, std::string& bytes, std::string& why) {
  const std::string noun(kind.noun);
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // Checked after trimming, so surrounding white space does not count toward the cap. kind.unit
  // must not be 0, as the message divides by it.
  if (text.size() > kind.maxLength) {
    why = "the " + noun + " is too long (over " + std::to_string(kind.maxLength / kind.unit) + " " +
          std::string(kind.unitName) + ")";
    return false;
  }
  if (text.substr(0, kind.prefix.size()) != kind.prefix) {
    why = "it is not a " + noun + " (it should start with \"" + std::string(kind.prefix) + "\")";
    return false;
  }
  text.remove_prefix(kind.prefix.size());
  const size_t colon = text.find(':');
  const std::string_view version = text.substr(0, colon);
  if (colon == std::string_view::npos || version.empty() || version.size() > 6 ||
      version.find_first_not_of("0123456789") != std::string_view::npos) {
    why = "it is not a " + noun + " (no format version)";
    return false;
  }
  // Compared as text, so "01" is not format 1 and no number needs parsing. The six-digit limit
  // above also keeps the message short.
  if (version != std::to_string(kind.version)) {
    why = "it is a " + noun + " of format " + std::string(version) + ", and " + std::string(kind.reader) +
          " reads format " + std::to_string(kind.version);
    return false;
  }
  // Decoding writes as it goes, so bytes can hold a partial record when this fails; use it only
  // after true.
  if (!FromBase64Url(text.substr(colon + 1), bytes)) {
    why = "the " + noun + " is damaged (it holds characters a code never has, or is cut short)";
    return false;
  }
  return true;
}

bool ChecksummedBody(std::string_view bytes, std::string_view& body) {
  if (bytes.size() < 4) return false;
  Reader tail(bytes.substr(bytes.size() - 4));
  uint32_t crc = 0;
  tail.U32(crc);
  // A view into bytes, not a copy, and it is set even when the checksum does not match.
  body = bytes.substr(0, bytes.size() - 4);
  return crc == Crc32(body);
}

}  // namespace gf::codec
