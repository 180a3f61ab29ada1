// Debug log: the game's own lines ("new high score", "load this level: N")
// go to the trace, and to stderr only when the player asked for detail (-v).
// Warnings say what went wrong and that play goes on; they go to stderr
// unless the player asked for quiet (-q).
//
//   Quiet    errors only (the app's own, printed by the caller)
//   Normal   warnings too (the default)
//   Verbose  warnings, debug lines and the audio libraries' own logging
#pragma once

#include <atomic>
#include <string_view>

namespace gf {

class Debug {
 public:
  enum class Verbosity { Quiet, Normal, Verbose };

  static void Log(std::string_view msg);
  static void Warning(std::string_view msg);
  // The command line's choice, for the whole process (every thread's runs).
  static void SetVerbosity(Verbosity v) { s_verbosity.store(v, std::memory_order_relaxed); }
  static Verbosity verbosity() { return s_verbosity.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<Verbosity> s_verbosity{Verbosity::Normal};
};

}  // namespace gf
