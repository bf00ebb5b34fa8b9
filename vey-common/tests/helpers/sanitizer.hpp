#pragma once
// Test support: whether this build runs under AddressSanitizer. It owns malloc (a test cannot replace
// it) and keeps freed memory in quarantine (a process's resident memory grows by design).
//
//   #if !VEY_ADDRESS_SANITIZER            // the preprocessor's view, to leave code out
//   if (vey_common::testing::kAddressSanitizer) GTEST_SKIP() << "...";
#if defined(__SANITIZE_ADDRESS__)
#define VEY_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEY_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VEY_ADDRESS_SANITIZER
#define VEY_ADDRESS_SANITIZER 0
#endif

namespace vey_common::testing {

inline constexpr bool kAddressSanitizer = VEY_ADDRESS_SANITIZER != 0;

}  // namespace vey_common::testing
