// The most pixels one off-screen image of the program may hold: 2^26
// pixels of 4 bytes, 256 MiB, which still hold half of a 16K screen.
// Larger images are refused rather than asked of the system, which cannot
// make 32767 x 32767 (4 GiB; Wine's DIB code overflows and crashes on it).
// Pure: no windows.h, so that the checks of a stored window size on the
// host use the same limit.
#pragma once

#include <cstdint>

namespace win {

inline constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

}  // namespace win
