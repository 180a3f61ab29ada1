// Codes a player passes on are read two ways: as the text pasted in, and
// as the bytes a records file holds. Each fuzz input is tried both ways; a
// refusal must say why and leave the target as it was (`untouched`, told a
// target whose level was set to -7), anything taken goes to `accepted`.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace gf::fuzz {

template <class Code, class Untouched, class Accepted>
void ReadBothWays(const char* target, std::string_view input, bool (*fromText)(std::string_view, Code&, std::string&),
                  bool (*decode)(std::string_view, Code&, std::string&), Untouched untouched, Accepted accepted) {
  for (const bool asText : {true, false}) {
    Code code;
    code.level = -7;
    std::string why;
    const bool ok = asText ? fromText(input, code, why) : decode(input, code, why);
    if (!ok) {
      const char* fault = why.empty()        ? "a refused input must say why"
                          : !untouched(code) ? "a refused input was half-read"
                                             : nullptr;
      if (fault) {
        std::fprintf(stderr, "%s: %s\n", target, fault);
        std::abort();
      }
      continue;
    }
    accepted(code);
  }
}

}  // namespace gf::fuzz
