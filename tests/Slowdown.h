#pragma once

namespace gf::test {

// How many times longer a run may take in a sanitizer's build: limits in
// tests catch a game that never ends or never gets there, not a slow one.
// GCC says so with __SANITIZE_*__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GF_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GF_TEST_SANITIZED 1
#endif
#endif
#ifdef GF_TEST_SANITIZED
inline constexpr int kSlowdown = 5;
#else
inline constexpr int kSlowdown = 1;
#endif

}  // namespace gf::test
