/*
 * Converts GUIDs between text, the struct and a fixed 16-byte form. Parsing walks the text once
 * with a shared position that ReadHex advances, and fills a local GUID that is handed over only
 * when the whole text matches. GuidToBytes and GuidFromBytes are exact inverses that shift the
 * fields, so their byte order does not depend on the machine.
 */
#include "Guid.h"

#include <cctype>
#include <cstdio>

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on anything else.
bool ReadHex(const char* text, size_t& pos, int digits, uint32_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[pos]);
    if (v < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(v);
    ++pos;
  }
  return true;
}
}  // namespace

bool GuidFromString(const char* text, GUID& out) {
  if (!text) return false;
  size_t pos = 0;
  bool braces = text[0] == '{';
  if (braces) pos = 1;
  GUID g{};
  uint32_t v = 0;
  // A failed ReadHex short-circuits before the separator is read, and the terminating zero is no
  // hex digit, so a short text stops here instead of being read past its end.
  if (!ReadHex(text, pos, 8, v) || text[pos++] != '-') return false;
  g.Data1 = v;
  if (!ReadHex(text, pos, 4, v) || text[pos++] != '-') return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, pos, 4, v) || text[pos++] != '-') return false;
  g.Data3 = static_cast<uint16_t>(v);
  for (int i = 0; i < 2; ++i) {
    if (!ReadHex(text, pos, 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  if (text[pos++] != '-') return false;
  for (int i = 2; i < 8; ++i) {
    if (!ReadHex(text, pos, 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  if (braces && text[pos++] != '}') return false;
  if (text[pos] != '\0') return false;
  out = g;
  return true;
}

std::string GuidToString(const GUID& g) {
  // The text takes 36 characters and a terminator: 32 digits and four hyphens, without braces.
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Unparsable or null text gives the all-zero GUID, so callers cannot tell it from a parsed zero
// GUID.
GUID MakeGuid(const char* text) {
  GUID g{};
  if (!GuidFromString(text, g)) g = GUID{};
  return g;
}

void GuidToBytes(const GUID& g, uint8_t out[16]) {
  // Low byte first: Data1 0x11223344 becomes 44 33 22 11. Data4 is copied in order.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<uint8_t>(g.Data3 >> (8 * i));
  std::memcpy(out + 8, g.Data4, 8);
}

GUID GuidFromBytes(const uint8_t in[16]) {
  GUID g{};
  for (int i = 0; i < 4; ++i) g.Data1 |= static_cast<uint32_t>(in[i]) << (8 * i);
  g.Data2 = static_cast<uint16_t>(in[4] | (in[5] << 8));
  g.Data3 = static_cast<uint16_t>(in[6] | (in[7] << 8));
  std::memcpy(g.Data4, in + 8, 8);
  return g;
}
