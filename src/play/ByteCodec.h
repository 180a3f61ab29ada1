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
