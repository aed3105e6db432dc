// The library's millisecond clock: the performance counter in milliseconds, cut to 32 bits.
#pragma once
#include <cstdint>

namespace RakNet {

uint32_t GetTime();

// Tests: milliseconds added to every later reading (wrapping like the clock itself).
void SetTimeShiftForTest(int64_t milliseconds);

}  // namespace RakNet
