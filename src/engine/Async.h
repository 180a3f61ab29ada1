// Work started on a thread of its own, or made later in the caller's get()
// when no thread can be had (a process out of threads, or the browser
// build, which has none). In the browser the catch below is not compiled,
// so a file that starts work this way is built there without exceptions:
// the renderer's frame pays nothing for its sky being made on threads.
#pragma once

#include <future>
#include <system_error>

namespace gf {

template <class F>
auto Spawn(F f, bool now = true) {
#ifdef GF_SINGLE_THREAD
  (void)now;
  return std::async(std::launch::deferred, f);
#else
  if (!now) return std::async(std::launch::deferred, f);
  try {
    return std::async(std::launch::async, f);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, f);
  }
#endif
}

}  // namespace gf
