/*
 * Runs the client end of one server connection over an ENet host held by an Endpoint. Public calls
 * and the endpoint's callbacks share one Impl, and the public calls take the endpoint's lock
 * before touching its connection state. Connect starts an attempt, and the server's accept
 * message, not ENet's own connect event, makes the client connected. From then on game messages
 * get their time stamp shifted to the local clock and are queued for Receive, while internal
 * messages update ids, static data and the clock offset. The paths that end a connection meet in
 * Lost, after any notice has been queued.
 */
#include "RakClient.h"

#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <string>

#include "Endpoint.h"
#include "RakNetWire.h"

using namespace RakNet;

namespace {
// Marks a missing index: our own before an accept, that of a remote known by its data alone, and
// that of packets coming from the server itself.
constexpr uint16_t kNoIndex = 0xFFFF;
constexpr uint32_t kClockPingInterval = 1000;

// Orders by address, then by port, so two players behind one address stay separate keys. The
// address is compared as the stored integer, which gives a consistent order but not the order of
// the dotted text.
struct PlayerIDLess {
  bool operator()(const PlayerID& a, const PlayerID& b) const {
    return a.binaryAddress != b.binaryAddress ? a.binaryAddress < b.binaryAddress : a.port < b.port;
  }
};

// Filled from the server's messages, or created early by SetStaticClientData. In the second case
// index stays kNoIndex until the server names the player.
struct Remote {
  uint16_t index = kNoIndex;
  StaticData data;
};
}  // namespace

// The helpers in here take no lock themselves, so a public method must hold ep.Lock() before it
// calls one.
struct RakClient::Impl {
  enum State { Idle, Connecting, Connected };

  Endpoint ep;
  State state = Idle;
  ENetPeer* server = nullptr;
  PlayerID serverId = UNASSIGNED_PLAYER_ID;
  PlayerID ownId = UNASSIGNED_PLAYER_ID;
  uint16_t index = kNoIndex;
  uint32_t timeout = kDefaultTimeout;
  uint32_t deadline = 0;
  bool refused = false;
  bool localDisconnect = false;
  bool occasional = false;
  int32_t offset = 0;  // the server's clock to ours
  uint32_t lastClockPing = 0;
  StaticData ownData, serverData;
  std::map<PlayerID, Remote, PlayerIDLess> remotes;
  RakNetStatistics stats{};
  std::string dotted;

  // The network thread goes first: it reads the members below.
  ~Impl() { ep.Close(); }

  Impl() {
    ep.onEvent = [this](ENetEvent& e) { OnEvent(e); };
    ep.onOffline = [this](const ENetAddress& from, const unsigned char* d, size_t n) { return OnOffline(from, d, n); };
    ep.onTick = [this] { OnTick(); };
  }

  // Connect and PingServer share one host with a single peer. Whichever comes first fixes the port
  // and sleep time; while the host is open, later values are ignored.
  bool EnsureHost(uint16_t clientPort, int sleepMs) {
    if (ep.IsOpen()) return true;
    ENetAddress bind;
    if (!BindAddress(nullptr, clientPort, bind)) return false;
    return ep.Open(bind, 1, sleepMs);
  }

  void Push(unsigned char id, const unsigned char* body, size_t n, PlayerID from, uint16_t i = kNoIndex) {
    ep.Push(id, body, n, from, i);
  }

  void SendClockPing() {
    lastClockPing = ep.Now();
    ep.SendInternal(server, Wire::MakeClockPing(lastClockPing));
  }

  // Forgets what belongs to one connection. ownData and serverData stay, so the next accept sends
  // our data again without a new SetStaticClientData. Callers queue their notice first, while
  // state still tells which one is due.
  void Lost() {
    state = Idle;
    server = nullptr;
    ownId = UNASSIGNED_PLAYER_ID;
    index = kNoIndex;
    remotes.clear();
  }

  void OnInternal(const unsigned char* data, size_t length) {
    Wire::InternalMessage m;
    if (!Wire::ParseInternal(data, length, m)) return;  // short or unknown: dropped
    switch (m.type) {
      case Wire::kAccept:
        // An accept that arrives after the attempt was given up must not revive it.
        if (state != Connecting) return;
        state = Connected;
        ownId = m.id;
        index = m.index;
        // First estimate, late by the travel time. If the server stamped 8000 and our clock reads
        // 3020 on arrival, offset is -4980; the clock ping sent below refines it.
        offset = static_cast<int32_t>(ep.Now() - m.t0);
        Push(ID_CONNECTION_REQUEST_ACCEPTED, nullptr, 0, serverId);
        if (ownData.has) ep.SendInternal(server, Wire::MakeStaticData(ownData.Bytes(), ownData.Size()));
        SendClockPing();
        break;
      case Wire::kRefuse:
        if (state != Connecting) return;
        // The state stays Connecting until the server's disconnect or the deadline. The flag keeps
        // either of them from adding ID_CONNECTION_ATTEMPT_FAILED to the reason already queued.
        refused = true;
        Push(m.reason, nullptr, 0, serverId);
        break;
      case Wire::kStaticData:
        serverData.Set(m.payload ? m.payload : data, m.payloadLength);
        Push(ID_RECEIVED_STATIC_DATA, m.payload, m.payloadLength, serverId);
        break;
      case Wire::kChangedData: {
        // Creates the entry if the player is not known yet. It is updated before the packet is
        // queued, so a caller reacting to the packet finds the new data.
        Remote& r = remotes[m.id];
        r.index = m.index;
        r.data.Set(m.payload ? m.payload : data, m.payloadLength);
        Push(ID_REMOTE_STATIC_DATA, m.payload, m.payloadLength, m.id, m.index);
        break;
      }
      case Wire::kRemoteNew:
      case Wire::kRemoteExisting:
        remotes[m.id].index = m.index;
        Push(m.type == Wire::kRemoteNew ? ID_REMOTE_NEW_INCOMING_CONNECTION : ID_REMOTE_EXISTING_CONNECTION, nullptr,
             0, m.id, m.index);
        break;
      case Wire::kRemoteGone:
      case Wire::kRemoteLost:
        remotes.erase(m.id);
        Push(m.type == Wire::kRemoteGone ? ID_REMOTE_DISCONNECTION_NOTIFICATION : ID_REMOTE_CONNECTION_LOST,
             nullptr, 0, m.id, m.index);
        break;
      case Wire::kClockPing:
        ep.SendInternal(server, Wire::MakeClockPong(m.t0, ep.Now()));
        break;
      case Wire::kClockPong: {
        const uint32_t now = ep.Now();
        // Takes the server's reading t1 as made halfway through the round trip. Sent at 3020, back
        // at 3060, with t1 = 8040: 3020 + 20 - 8040 = -5000, so a server stamp of 8040 becomes
        // 3040 here.
        offset = static_cast<int32_t>(m.t0 + (now - m.t0) / 2 - m.t1);
        break;
      }
      default:
        break;
    }
  }

  void OnEvent(ENetEvent& e) {
    // Drops events of a peer already given up; after Lost, server is null and matches no peer.
    if (e.peer != server) return;
    switch (e.type) {
      case ENET_EVENT_TYPE_RECEIVE: {
        const unsigned char* d = e.packet->data;
        const size_t n = e.packet->dataLength;
        ep.CountReceived(n);
        if (e.channelID == kInternalChannel) {
          OnInternal(d, n);
        } else if (state == Connected && n > 0) {
          // Game data is dropped until the accept, since there is no offset to shift it by. The
          // bytes are copied because ShiftStamp changes them in place.
          std::vector<unsigned char> bytes(d, d + n);
          Endpoint::ShiftStamp(bytes, offset - ep.Skew());
          ep.PushRaw(std::move(bytes), serverId, kNoIndex);
        }
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        if (!localDisconnect) {
          // A refusal was reported when it came in, and a Disconnect of our own needs no notice.
          // For an established connection, nonzero data means the server closed it on purpose,
          // while a timeout carries 0.
          if (state == Connecting && !refused)
            Push(ID_CONNECTION_ATTEMPT_FAILED, nullptr, 0, serverId);
          else if (state == Connected)
            Push(e.data != 0 ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, nullptr, 0, serverId);
        }
        Lost();
        break;
      default:
        break;
    }
  }

  bool OnOffline(const ENetAddress& from, const unsigned char* data, size_t length) {
    Wire::OfflineMessage m;
    if (!Wire::ParseOffline(data, length, m) || m.type != Wire::kPong) return true;
    // Builds ID_PONG, four bytes of time with the lowest first, then the server's response. The
    // time is the one PingServer sent, less the skew; 0x01020304 is written as 04 03 02 01.
    std::vector<unsigned char> packet{ID_PONG};
    const uint32_t t = m.time - static_cast<uint32_t>(ep.Skew());
    for (int i = 0; i < 4; ++i) packet.push_back(static_cast<unsigned char>(t >> (8 * i)));
    Wire::AppendBytes(packet, m.payload, m.payloadLength);
    ep.PushRaw(std::move(packet), ToPlayerID(from), kNoIndex);
    return true;
  }

  void OnTick() {
    // The signed difference survives the wrap of the 32-bit clock: with Now at 0xFFFFFFF0 and the
    // deadline at 0x10 it is -32, so the attempt goes on.
    if (state == Connecting && static_cast<int32_t>(ep.Now() - deadline) >= 0) {
      // A reset raises no DISCONNECT event, so the notice and Lost() have to follow right here.
      enet_peer_reset(server);
      if (!refused) Push(ID_CONNECTION_ATTEMPT_FAILED, nullptr, 0, serverId);
      Lost();
    } else if (state == Connected && occasional && ep.Now() - lastClockPing >= kClockPingInterval) {
      SendClockPing();
    }
  }

};

RakClient::RakClient() : _impl(new Impl) {}
RakClient::~RakClient() = default;

bool RakClient::Connect(const char* host, unsigned short serverPort, unsigned short clientPort, unsigned int,
                        int threadSleepTimer) {
  if (!host) return false;
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  Impl& c = *_impl;
  if (c.state != Impl::Idle) return false;
  ENetAddress to;
  if (enet_address_set_host(&to, host) != 0) return false;
  to.port = serverPort;
  if (!c.EnsureHost(clientPort, threadSleepTimer)) return false;
  // The last argument travels with the connect request; the server reads it as our clock for its
  // first offset.
  c.server = enet_host_connect(c.ep.Host(), &to, kChannelCount, c.ep.Now());
  if (!c.server) return false;
  c.serverId = ToPlayerID(to);
  c.refused = false;
  c.state = Impl::Connecting;
  // Fixed for this attempt: a later SetTimeoutTime changes the peer's timeout but not this
  // deadline.
  c.deadline = c.ep.Now() + c.timeout;
  ApplyTimeout(c.server, c.timeout);
  enet_host_flush(c.ep.Host());
  return true;
}

// Waits up to blockDuration for the DISCONNECT event, whose Lost() clears server. If it does not
// come, the peer is reset. The code 1 lets the server report a deliberate leave rather than a lost
// connection.
void RakClient::Disconnect(unsigned int blockDuration, unsigned char) {
  Impl& c = *_impl;
  {
    std::lock_guard<std::mutex> lock(c.ep.Lock());
    if (!c.server) return;
    c.localDisconnect = true;
    enet_peer_disconnect(c.server, 1);
    enet_host_flush(c.ep.Host());
    c.state = Impl::Idle;
  }
  // The first lock is released by now, so that the network thread can handle the event being
  // waited for.
  c.ep.WaitFor([&c] { return c.server == nullptr; }, blockDuration);
  std::lock_guard<std::mutex> lock(c.ep.Lock());
  if (c.server) enet_peer_reset(c.server);
  c.Lost();
  c.localDisconnect = false;
}

bool RakClient::IsConnected() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->state == Impl::Connected;
}

void RakClient::SetTimeoutTime(uint32_t timeMS) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->timeout = timeMS;
  ApplyTimeout(_impl->server, timeMS);
}

void RakClient::StartOccasionalPing() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->occasional = true;
}
void RakClient::StopOccasionalPing() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->occasional = false;
}
bool RakClient::IsOccasionalPing() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->occasional;
}

PlayerID RakClient::GetServerID() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->state == Impl::Connected ? _impl->serverId : UNASSIGNED_PLAYER_ID;
}

PlayerID RakClient::GetPlayerID() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->ownId;
}

PlayerID RakClient::GetInternalID() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->ep.LocalID();
}

uint16_t RakClient::GetPlayerIndex() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->index;
}

// Answers -1 for unknown players and for remotes that have data but no index yet.
int RakClient::GetIndexFromPlayerID(PlayerID playerId) const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  if (_impl->state == Impl::Connected && playerId == _impl->ownId) return _impl->index;
  auto it = _impl->remotes.find(playerId);
  return it != _impl->remotes.end() && it->second.index != kNoIndex ? it->second.index : -1;
}

// The text lives in a member that the next call overwrites, so copy it before asking for another
// id.
const char* RakClient::PlayerIDToDottedIP(PlayerID playerId) const {
  in_addr a;
  a.s_addr = playerId.binaryAddress;
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a, text, sizeof(text));
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->dotted = text;
  return _impl->dotted.c_str();
}

// Takes no lock before forwarding: the other overload locks the same std::mutex, which must not be
// locked twice by one thread.
bool RakClient::Send(RakNet::BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                     char orderingChannel) {
  if (!bitStream) return false;
  return Send(reinterpret_cast<const char*>(bitStream->GetData()), static_cast<int>(bitStream->GetNumberOfBytesUsed()),
              priority, reliability, orderingChannel);
}

bool RakClient::Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char) {
  if (!data || length <= 0) return false;
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  if (_impl->state != Impl::Connected) return false;
  return _impl->ep.SendTo(_impl->server, reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(length),
                          priority, reliability);
}

void RakClient::SetStaticServerData(const char* data, int length) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->serverData.Set(data, length);
}

RakNet::BitStream* RakClient::GetStaticServerData() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->serverData.Get();
}

// Changes the local copy and sends nothing. Our own data goes out with the next accept or through
// SendStaticClientDataToServer.
void RakClient::SetStaticClientData(PlayerID playerId, const char* data, int length) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  if (playerId == UNASSIGNED_PLAYER_ID || playerId == _impl->ownId)
    _impl->ownData.Set(data, length);
  else
    _impl->remotes[playerId].data.Set(data, length);
}

RakNet::BitStream* RakClient::GetStaticClientData(PlayerID playerId) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  if (playerId == UNASSIGNED_PLAYER_ID || playerId == _impl->ownId) return _impl->ownData.Get();
  auto it = _impl->remotes.find(playerId);
  return it != _impl->remotes.end() ? it->second.data.Get() : nullptr;
}

void RakClient::SendStaticClientDataToServer() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  if (_impl->state != Impl::Connected || !_impl->ownData.has) return;
  _impl->ep.SendInternal(_impl->server, Wire::MakeStaticData(_impl->ownData.Bytes(), _impl->ownData.Size()));
  enet_host_flush(_impl->ep.Host());
}

// Refreshes one shared snapshot, so the next call overwrites what the pointer shows. Round trip
// and resends come from the ENet peer while there is one.
RakNetStatistics* RakClient::GetStatistics() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->stats = _impl->ep.Totals();
  if (_impl->server) {
    _impl->stats.roundTripMs = _impl->server->roundTripTime;
    _impl->stats.resends = _impl->server->packetsLost;
  }
  return &_impl->stats;
}

// Needs no connection. The answer arrives through OnOffline and is read from Receive as ID_PONG.
void RakClient::PingServer(const char* host, unsigned short serverPort, unsigned short clientPort,
                           bool onlyReplyOnAcceptingConnections) {
  if (!host) return;
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  ENetAddress to;
  if (enet_address_set_host(&to, host) != 0) return;
  to.port = serverPort;
  if (!_impl->EnsureHost(clientPort, 0)) return;
  _impl->ep.SendDatagram(to, Wire::MakePing(_impl->ep.Now(), onlyReplyOnAcceptingConnections));
}

// A packet taken here goes back through DeallocatePacket.
Packet* RakClient::Receive() { return _impl->ep.Pop(); }
void RakClient::DeallocatePacket(Packet* packet) { Endpoint::Free(packet); }

void RakClient::DieSilentlyForTest() {
  _impl->ep.Close();
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->Lost();
}

void RakClient::SetClockSkewForTest(int32_t skewMs) { _impl->ep.SetSkew(skewMs); }
