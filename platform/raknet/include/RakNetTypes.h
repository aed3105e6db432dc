// The reliable-UDP library's value types: peer addresses, received packets, the message ids
// it sends itself, and the priority and reliability of a send.
#pragma once
#include <cstdint>

// An IPv4 peer: the address in network byte order, the port in host order. Never sent as it
// lies in memory: the wire forms write the two fields.
struct PlayerID {
  uint32_t binaryAddress;
  uint16_t port;
};

inline bool operator==(const PlayerID& a, const PlayerID& b) {
  return a.binaryAddress == b.binaryAddress && a.port == b.port;
}
inline bool operator!=(const PlayerID& a, const PlayerID& b) { return !(a == b); }

// Every bit set: no particular peer.
const PlayerID UNASSIGNED_PLAYER_ID = {0xFFFFFFFFu, 0xFFFFu};

// The newer generation's peer address: the same fields, its own type.
struct SystemAddress {
  uint32_t binaryAddress;  // network byte order
  uint16_t port;
};

inline bool operator==(const SystemAddress& a, const SystemAddress& b) {
  return a.binaryAddress == b.binaryAddress && a.port == b.port;
}
inline bool operator!=(const SystemAddress& a, const SystemAddress& b) { return !(a == b); }

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS = {0xFFFFFFFFu, 0xFFFFu};

// A received packet; data[0] is the message id.
struct Packet {
  uint16_t playerIndex;
  PlayerID playerId;
  uint32_t length;   // bytes
  uint32_t bitSize;  // bits
  unsigned char* data;
};

// The ids the library sends itself; user ids start at 100.
enum DefaultMessageIDTypes : unsigned char {
  ID_CONNECTION_REQUEST_ACCEPTED = 16,
  ID_CONNECTION_ATTEMPT_FAILED = 17,
  ID_NEW_INCOMING_CONNECTION = 18,
  ID_NO_FREE_INCOMING_CONNECTIONS = 19,
  ID_DISCONNECTION_NOTIFICATION = 20,
  ID_CONNECTION_LOST = 21,
  ID_RSA_PUBLIC_KEY_MISMATCH = 22,
  ID_CONNECTION_BANNED = 23,
  ID_INVALID_PASSWORD = 24,
  ID_MODIFIED_PACKET = 25,
  ID_TIMESTAMP = 26,
  ID_PONG = 27,
  ID_RECEIVED_STATIC_DATA = 28,
  ID_REMOTE_DISCONNECTION_NOTIFICATION = 29,
  ID_REMOTE_CONNECTION_LOST = 30,
  ID_REMOTE_NEW_INCOMING_CONNECTION = 31,
  ID_REMOTE_EXISTING_CONNECTION = 32,
  ID_REMOTE_STATIC_DATA = 33,
};

enum PacketPriority { SYSTEM_PRIORITY = 0, HIGH_PRIORITY = 1, MEDIUM_PRIORITY = 2, LOW_PRIORITY = 3, NUMBER_OF_PRIORITIES = 4 };

enum PacketReliability {
  UNRELIABLE = 0,
  UNRELIABLE_SEQUENCED = 1,
  RELIABLE = 2,
  RELIABLE_ORDERED = 3,
  RELIABLE_SEQUENCED = 4,
  NUMBER_OF_RELIABILITIES = 5
};

// The client and the server endpoint.
class RakClient;
class RakServerInterface;
