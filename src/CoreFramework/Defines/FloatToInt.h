// Float to integer as the 32-bit x86 conversion does it: truncation toward zero, and the
// "integer indefinite" for not-a-number and values out of range. A plain static_cast is
// undefined behaviour there, and the stored files and wire values of the original rely on
// the processor's result. No host include: the math core and the framework both use it.
#pragma once
#include <cstdint>

namespace CoreFramework {

// int: INT_MIN (0x80000000) for NaN and anything outside [-2^31, 2^31).
inline int32_t FloatToInt(float f) {
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// The same truncation of a double (a mode or count carried in a double field).
inline int32_t DoubleToInt(double d) {
  if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// What a Win32 BYTE or WORD store keeps of that int: its low 8 or 16 bits.
inline uint8_t FloatToByte(float f) { return static_cast<uint8_t>(static_cast<uint32_t>(FloatToInt(f)) & 0xFFu); }
inline uint16_t FloatToWord(float f) { return static_cast<uint16_t>(static_cast<uint32_t>(FloatToInt(f)) & 0xFFFFu); }

// An unsigned 32-bit value (a time-out given as a float): the low half of the 64-bit
// truncation, which gives INT64_MIN, low half 0, for NaN and out of range.
inline uint32_t FloatToDword(float f) {
  int64_t wide = INT64_MIN;
  if (f >= -9223372036854775808.0f && f < 9223372036854775808.0f) wide = static_cast<int64_t>(f);
  return static_cast<uint32_t>(static_cast<uint64_t>(wide) & 0xFFFFFFFFull);
}

}  // namespace CoreFramework
