// The endpoints' own messages: internal messages on their own ENet channel, and unconnected
// ping and pong datagrams, which start with a prefix ENet never sends (its header with the
// compression flag set, which no host without a compressor uses). Parsers check every length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "RakNetTypes.h"

namespace RakNet {
namespace Wire {

// Appends length bytes (none for null data).
inline void AppendBytes(std::vector<unsigned char>& out, const unsigned char* data, size_t length) {
  if (!data || length == 0) return;
  const size_t used = out.size();
  out.resize(used + length);
  std::memcpy(out.data() + used, data, length);
}

constexpr unsigned char kOfflinePrefix[5] = {0x7F, 0xFF, 'R', 'K', 'N'};
// Room for the pong's response within one datagram.
constexpr size_t kMaxDatagram = 1400;

enum OfflineType : unsigned char { kPing = 'I', kPong = 'O' };

struct OfflineMessage {
  unsigned char type = 0;
  uint32_t time = 0;
  bool onlyIfFree = false;              // ping
  const unsigned char* payload = nullptr;  // pong: the response
  size_t payloadLength = 0;
};

bool IsOffline(const unsigned char* data, size_t length);
// False for anything but a whole ping or pong.
bool ParseOffline(const unsigned char* data, size_t length, OfflineMessage& out);
std::vector<unsigned char> MakePing(uint32_t time, bool onlyIfFree);
// The response is cut so the datagram stays within kMaxDatagram.
std::vector<unsigned char> MakePong(uint32_t time, const unsigned char* response, size_t length);

enum InternalType : unsigned char {
  kAccept = 'A',          // index, the client's address as seen, the server's clock
  kRefuse = 'R',          // the reason: 19 or 23
  kStaticData = 'S',      // the sender's static data
  kChangedData = 'C',     // index, address, then that client's static data
  kRemoteNew = 'N',       // index, address
  kRemoteExisting = 'E',  // index, address
  kRemoteGone = 'D',      // index, address
  kRemoteLost = 'L',      // index, address
  kClockPing = 'P',       // the sender's clock
  kClockPong = 'Q',       // the ping's clock, the answerer's clock
};

struct InternalMessage {
  unsigned char type = 0;
  uint16_t index = 0;
  PlayerID id = UNASSIGNED_PLAYER_ID;
  uint32_t t0 = 0, t1 = 0;
  unsigned char reason = 0;
  const unsigned char* payload = nullptr;
  size_t payloadLength = 0;
};

// False for an unknown type or a length that does not fit it.
bool ParseInternal(const unsigned char* data, size_t length, InternalMessage& out);
std::vector<unsigned char> MakeAccept(uint16_t index, PlayerID seen, uint32_t clock);
std::vector<unsigned char> MakeRefuse(unsigned char reason);
std::vector<unsigned char> MakeStaticData(const unsigned char* data, size_t length);
std::vector<unsigned char> MakeChangedData(uint16_t index, PlayerID id, const unsigned char* data, size_t length);
std::vector<unsigned char> MakeRemote(InternalType type, uint16_t index, PlayerID id);
std::vector<unsigned char> MakeClockPing(uint32_t t0);
std::vector<unsigned char> MakeClockPong(uint32_t t0, uint32_t t1);

}  // namespace Wire
}  // namespace RakNet
