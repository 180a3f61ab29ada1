// Debug log: one line per call, to the trace and (outside headless runs) to
// stderr. The game's own log lines go through here.
#pragma once

#include <string_view>

namespace gf {

class Debug {
 public:
  static void Log(std::string_view msg);
  static void Warning(std::string_view msg);  // always on stderr
  static void SetEcho(bool echoToStderr) { s_echo = echoToStderr; }

 private:
  static inline bool s_echo = true;
};

}  // namespace gf
