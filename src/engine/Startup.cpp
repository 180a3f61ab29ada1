#include "engine/Startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gf::startup {
namespace {

using Clock = std::chrono::steady_clock;

// Read as the program is loaded, before main: close enough to main's start
// that what comes before it (the dynamic linker's work) is left out.
const Clock::time_point g_begin = Clock::now();

struct Mark {
  const char* name;
  Clock::time_point at;
};
constexpr int kMaxSteps = 32;
// The process's own start-up, from its load to its first frame: one per
// process by its nature (a later run in the same process does not start it
// again). Runs may start on several threads at once (the board server's
// pool, the tests), so its steps are taken under a lock.
std::mutex g_lock;
Mark g_steps[kMaxSteps];
int g_count = 0;
bool g_reported = false;

bool Wanted() {
  const char* v = std::getenv("GAZEFLIGHT_STARTUP_TRACE");
  return v && *v && std::strcmp(v, "0") != 0;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

void Step(const char* name) {
  const std::lock_guard hold(g_lock);
  if (g_reported || g_count == kMaxSteps) return;
  g_steps[g_count++] = {name, Clock::now()};
}

void Report() {
  const std::lock_guard hold(g_lock);
  if (g_reported) return;
  if (g_count < kMaxSteps) g_steps[g_count++] = {"first frame", Clock::now()};
  g_reported = true;
  if (!Wanted()) return;
  Clock::time_point last = g_begin;
  for (int i = 0; i < g_count; ++i) {
    std::fprintf(stderr, "gazeflight: start-up: %s %.2f ms\n", g_steps[i].name, Ms(g_steps[i].at - last));
    last = g_steps[i].at;
  }
  std::fprintf(stderr, "gazeflight: start-up: total %.2f ms (from main to the first frame)\n", Ms(last - g_begin));
}

}  // namespace gf::startup
