// 16-byte type identifiers as the host stores them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", optionally in braces; false on any other text.
bool GuidFromString(const char* text, GUID& out);
// Upper-case form without braces.
std::string GuidToString(const GUID& g);
// Parses a literal known to be well formed (type tables); a malformed one gives the zero GUID.
GUID MakeGuid(const char* text);

// Little-endian byte form used in files.
void GuidToBytes(const GUID& g, uint8_t out[16]);
GUID GuidFromBytes(const uint8_t in[16]);
