// Forced into every translation unit of the web build: the pieces of C++20
// that the web toolchain's C++ library lacks, with the standard's meaning.
#pragma once
#ifdef __cplusplus
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

// Floating-point from_chars in its general format: an optional '-', digits
// with an optional point and exponent, or inf / nan. Unlike strtod it takes
// no leading space, no '+' and no hexadecimal.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || *p == ' ' || *p == '\t' || *p == '+' ||
      (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')))
    return {first, errc::invalid_argument};
  const string copy(first, last);
  char* end = nullptr;
  errno = 0;
  const double parsed = strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - copy.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = parsed;
  return {stop, errc{}};
}

inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  double d = 0;
  const from_chars_result r = from_chars(first, last, d);
  if (r.ec == errc{}) value = static_cast<float>(d);
  return r;
}

}  // namespace std
#endif
