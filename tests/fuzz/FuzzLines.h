// Fuzz inputs made of lines: each call takes the next line off the front
// (without its newline); the rest of the input stays, the body after the
// last line the target reads.
#pragma once

#include <cstddef>
#include <string_view>

namespace gf::fuzz {

inline std::string_view Line(std::string_view& in) {
  const size_t nl = in.find('\n');
  const std::string_view line = in.substr(0, nl);
  in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  return line;
}

}  // namespace gf::fuzz
