// ByteCodec: the small pieces every shareable record of a run is built of
// (the ghost, the run code): varints, little-endian words, zigzag integers,
// a CRC-32, URL-safe base64 without padding, and a reader of untrusted bytes
// in which every read says whether it fitted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gf::codec {

uint32_t Crc32(std::string_view bytes);

void PutVarint(std::string& out, uint64_t v);
void PutU32(std::string& out, uint32_t v);
void PutU64(std::string& out, uint64_t v);
void PutFloat(std::string& out, float f);
void PutDouble(std::string& out, double d);

inline uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
inline int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

std::string Base64Url(std::string_view bytes);
// False for a character a code never holds, a length no encoding gives, or
// leftover bits that are not zero (two texts must never mean one record).
bool FromBase64Url(std::string_view text, std::string& out);

// A record passed on as text: PREFIX VERSION ":" base64url, white space
// around it ignored. Each record names itself in its messages ("the ghost
// code is damaged"): `noun` is "ghost code", the cap is told in `unitName`s
// of `unit` bytes ("KiB"), `reader` is what reads it ("this build").
struct CodeText {
  std::string_view prefix;
  int version;
  size_t maxLength;
  std::string_view noun;
  size_t unit;
  std::string_view unitName;
  std::string_view reader;
};
// The record's bytes; false with `why` a player can read otherwise.
bool FromCodeText(std::string_view text, const CodeText& kind, std::string& bytes, std::string& why);
std::string ToCodeText(std::string_view bytes, const CodeText& kind);

// A record ends in the CRC-32 of everything before it: the bytes it covers,
// or false when the record is too short to hold one or it does not match.
bool ChecksummedBody(std::string_view bytes, std::string_view& body);

class Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  bool Varint(uint64_t& v);
  bool U8(uint8_t& v);
  bool U32(uint32_t& v);
  bool U64(uint64_t& v);
  bool Float(float& f);
  bool Double(double& d);
  bool Bytes(size_t n, std::string_view& out);

 private:
  const char* p_;
  const char* end_;
};

}  // namespace gf::codec
