/*
 * Builds and parses two families of messages: offline datagrams, which begin with kOfflinePrefix,
 * and internal messages, which begin with their type byte. The Make functions and the parsers
 * mirror each other, so a layout change on one side needs the same change on the other. The
 * parsers check the length before they read a field. A parsed payload points into the caller's
 * bytes, which must outlive the message.
 */
#include "RakNetWire.h"

#include <cstring>

namespace RakNet {
namespace Wire {
namespace {

void Put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
  // The least significant byte goes first whatever the host's order: 0x01020304 becomes 04 03 02
  // 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const unsigned char* p) {
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The address travels as its network-order bytes.
void PutId(std::vector<unsigned char>& out, uint16_t index, PlayerID id) {
  Put16(out, index);
  AppendBytes(out, reinterpret_cast<const unsigned char*>(&id.binaryAddress), 4);
  Put16(out, id.port);
}
// Reads 8 bytes unchecked: index at 0, address at 2, port at 6. Callers compare the length with
// kIdBytes first. The address is copied without swapping, as PutId wrote it.
void GetId(const unsigned char* p, InternalMessage& out) {
  out.index = Get16(p);
  std::memcpy(&out.id.binaryAddress, p + 2, 4);
  out.id.port = Get16(p + 6);
}
constexpr size_t kIdBytes = 8;

}  // namespace

bool IsOffline(const unsigned char* data, size_t length) {
  return data && length >= sizeof(kOfflinePrefix) && std::memcmp(data, kOfflinePrefix, sizeof(kOfflinePrefix)) == 0;
}

bool ParseOffline(const unsigned char* data, size_t length, OfflineMessage& out) {
  // The 5 is the type byte plus four time bytes. This check also keeps the subtraction for rest
  // below from wrapping.
  if (!IsOffline(data, length) || length < sizeof(kOfflinePrefix) + 5) return false;
  const unsigned char* p = data + sizeof(kOfflinePrefix);
  const size_t rest = length - sizeof(kOfflinePrefix) - 5;
  // Cleared only once the header fits, so a datagram that is too short leaves out untouched, while
  // a later refusal leaves type and time filled in.
  out = OfflineMessage();
  out.type = p[0];
  out.time = Get32(p + 1);
  if (out.type == kPing) {
    if (rest != 1) return false;
    out.onlyIfFree = p[5] != 0;
    return true;
  }
  if (out.type == kPong) {
    out.payload = rest ? p + 5 : nullptr;
    out.payloadLength = rest;
    return true;
  }
  return false;
}

std::vector<unsigned char> MakePing(uint32_t time, bool onlyIfFree) {
  std::vector<unsigned char> out(kOfflinePrefix, kOfflinePrefix + sizeof(kOfflinePrefix));
  out.push_back(kPing);
  Put32(out, time);
  out.push_back(onlyIfFree ? 1 : 0);
  return out;
}

std::vector<unsigned char> MakePong(uint32_t time, const unsigned char* response, size_t length) {
  std::vector<unsigned char> out(kOfflinePrefix, kOfflinePrefix + sizeof(kOfflinePrefix));
  out.push_back(kPong);
  Put32(out, time);
  // A longer response is cut without notice so that the whole datagram stays within kMaxDatagram.
  const size_t room = kMaxDatagram - out.size();
  AppendBytes(out, response, length < room ? length : room);
  return out;
}

bool ParseInternal(const unsigned char* data, size_t length, InternalMessage& out) {
  if (!data || length == 0) return false;
  out = InternalMessage();
  out.type = data[0];
  const unsigned char* p = data + 1;
  const size_t rest = length - 1;
  switch (out.type) {
    case kAccept:
      // An exact match refuses trailing bytes as well as missing ones: 8 for the id and 4 for the
      // clock, 13 with the type.
      if (rest != kIdBytes + 4) return false;
      GetId(p, out);
      out.t0 = Get32(p + kIdBytes);
      return true;
    case kRefuse:
      if (rest != 1 || (p[0] != ID_NO_FREE_INCOMING_CONNECTIONS && p[0] != ID_CONNECTION_BANNED)) return false;
      out.reason = p[0];
      return true;
    case kStaticData:
      // Empty static data is valid and gives a null payload with length 0.
      out.payload = rest ? p : nullptr;
      out.payloadLength = rest;
      return true;
    case kChangedData:
      // The id is required but the data after it may be empty, so 8 bytes pass with a null
      // payload.
      if (rest < kIdBytes) return false;
      GetId(p, out);
      out.payload = rest > kIdBytes ? p + kIdBytes : nullptr;
      out.payloadLength = rest - kIdBytes;
      return true;
    case kRemoteNew:
    case kRemoteExisting:
    case kRemoteGone:
    case kRemoteLost:
      if (rest != kIdBytes) return false;
      GetId(p, out);
      return true;
    case kClockPing:
      if (rest != 4) return false;
      out.t0 = Get32(p);
      return true;
    case kClockPong:
      if (rest != 8) return false;
      out.t0 = Get32(p);
      out.t1 = Get32(p + 4);
      return true;
    default:
      return false;
  }
}

std::vector<unsigned char> MakeAccept(uint16_t index, PlayerID seen, uint32_t clock) {
  std::vector<unsigned char> out{kAccept};
  PutId(out, index, seen);
  Put32(out, clock);
  return out;
}

std::vector<unsigned char> MakeRefuse(unsigned char reason) { return {kRefuse, reason}; }

std::vector<unsigned char> MakeStaticData(const unsigned char* data, size_t length) {
  std::vector<unsigned char> out{kStaticData};
  AppendBytes(out, data, length);
  return out;
}

std::vector<unsigned char> MakeChangedData(uint16_t index, PlayerID id, const unsigned char* data, size_t length) {
  std::vector<unsigned char> out{kChangedData};
  PutId(out, index, id);
  AppendBytes(out, data, length);
  return out;
}

// Fits the four remote types, which ParseInternal reads as a bare id with nothing after it.
std::vector<unsigned char> MakeRemote(InternalType type, uint16_t index, PlayerID id) {
  std::vector<unsigned char> out{type};
  PutId(out, index, id);
  return out;
}

std::vector<unsigned char> MakeClockPing(uint32_t t0) {
  std::vector<unsigned char> out{kClockPing};
  Put32(out, t0);
  return out;
}

std::vector<unsigned char> MakeClockPong(uint32_t t0, uint32_t t1) {
  std::vector<unsigned char> out{kClockPong};
  Put32(out, t0);
  Put32(out, t1);
  return out;
}

}  // namespace Wire
}  // namespace RakNet
