#pragma once

namespace qv::test {

// AddressSanitizer keeps freed memory in quarantine and pads every block, so the process's
// resident size says nothing about the program's own memory there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool residentSizeIsMeaningful = false;
#else
inline constexpr bool residentSizeIsMeaningful = true;
#endif
#else
inline constexpr bool residentSizeIsMeaningful = true;
#endif

}  // namespace qv::test
