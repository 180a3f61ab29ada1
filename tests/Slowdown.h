#pragma once

namespace gf::test {

// How many times longer a run may take in a sanitizer's build: limits in
// tests catch a game that never ends or never gets there, not a slow one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 5;
#else
inline constexpr int kSlowdown = 1;
#endif

}  // namespace gf::test
