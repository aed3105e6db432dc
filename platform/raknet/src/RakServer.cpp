/*
 * Runs the server end: it admits ENet peers into numbered player slots, relays joins and
 * departures between them, and queues their messages for Receive. Public calls and the endpoint's
 * callbacks share one Impl, guarded by the endpoint's lock. A connecting peer is either refused
 * with a reason or given the lowest free slot, whose index names it towards the other clients
 * until it leaves. Peers that the server itself turns away are kept in a separate set, so their
 * later disconnect event stays silent and a shutdown can wait for them. Clock pings keep an offset
 * per player, used to shift incoming time stamps to the server's clock.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Endpoint.h"
#include "RakNetWire.h"
#include "RakServerInterface.h"

using namespace RakNet;

namespace {
// A refused peer still occupies an ENet peer until its disconnect is done, so the host is opened
// with more peers than players.
constexpr size_t kSparePeers = 8;  // for the refusals sent before closing
constexpr size_t kMaxPeers = 4000;
constexpr uint32_t kClockPingInterval = 1000;

// Gives the address without the port. The ban list is compared with exactly this text, so an entry
// has to be written in the same form to match.
std::string Dotted(PlayerID id) {
  in_addr a;
  a.s_addr = id.binaryAddress;
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

struct Player {
  ENetPeer* peer = nullptr;
  PlayerID id = UNASSIGNED_PLAYER_ID;
  int32_t offset = 0;  // the client's clock to ours
  uint32_t lastClockPing = 0;
  StaticData data;
  RakNetStatistics stats{};
};
}  // namespace

// The helpers in here take no lock themselves; public methods hold ep.Lock() when they call them.
struct RakServerInterface::Impl {
  Endpoint ep;
  bool active = false;
  unsigned short allowed = 0;
  // A slot keeps its position while others come and go, because clients know players by this
  // index. The vector shrinks only when the server stops.
  std::vector<Player> players;  // by index; a free slot has no peer
  // An entry must be removed when its event arrives: ENet reuses peer objects, and a stale pointer
  // would swallow the disconnect of the next player on that peer.
  std::set<ENetPeer*> closing;  // refused or kicked: their disconnection says nothing
  std::set<std::string> banned;
  uint32_t timeout = kDefaultTimeout;
  bool occasional = false;
  std::vector<unsigned char> offlineResponse;
  StaticData serverData;
  RakNetStatistics stats{};

  // The network thread goes first: it reads the members below.
  ~Impl() { ep.Close(); }

  Impl() {
    ep.onEvent = [this](ENetEvent& e) { OnEvent(e); };
    ep.onOffline = [this](const ENetAddress& from, const unsigned char* d, size_t n) { return OnOffline(from, d, n); };
    ep.onTick = [this] { OnTick(); };
  }

  int IndexOf(ENetPeer* peer) const {
    for (size_t i = 0; i < players.size(); ++i)
      if (players[i].peer && players[i].peer == peer) return static_cast<int>(i);
    return -1;
  }
  // Free slots are skipped because they hold UNASSIGNED_PLAYER_ID, which would otherwise match a
  // search for that id.
  int IndexOf(PlayerID id) const {
    for (size_t i = 0; i < players.size(); ++i)
      if (players[i].peer && players[i].id == id) return static_cast<int>(i);
    return -1;
  }
  unsigned short Connected() const {
    return static_cast<unsigned short>(
        std::count_if(players.begin(), players.end(), [](const Player& p) { return p.peer != nullptr; }));
  }
  void ToOthers(int except, const std::vector<unsigned char>& message) {
    for (size_t i = 0; i < players.size(); ++i)
      if (players[i].peer && static_cast<int>(i) != except) ep.SendInternal(players[i].peer, message);
  }
  // The reason is queued before enet_peer_disconnect_later, which lets queued packets go out
  // before it closes; a plain disconnect could discard it. The peer gets no slot, so whatever it
  // sends meanwhile is ignored.
  void Refuse(ENetPeer* peer, unsigned char reason) {
    ep.SendInternal(peer, Wire::MakeRefuse(reason));
    closing.insert(peer);
    enet_peer_disconnect_later(peer, 2);
  }
  void SendClockPing(Player& p) {
    p.lastClockPing = ep.Now();
    ep.SendInternal(p.peer, Wire::MakeClockPing(p.lastClockPing));
  }

  void OnConnect(ENetEvent& e) {
    const PlayerID id = ToPlayerID(e.peer->address);
    // The ban is tested before the player limit, so a banned address gets that reason even when
    // the server is full.
    if (banned.count(Dotted(id))) return Refuse(e.peer, ID_CONNECTION_BANNED);
    if (Connected() >= allowed) return Refuse(e.peer, ID_NO_FREE_INCOMING_CONNECTIONS);
    // Takes the lowest free slot: with 0 and 2 in use, the newcomer becomes 1. The vector grows
    // only if there is no gap, and before the reference p is taken, since growing would invalidate
    // it.
    size_t slot = 0;
    while (slot < players.size() && players[slot].peer) ++slot;
    if (slot == players.size()) players.emplace_back();
    Player& p = players[slot];
    p = Player();
    p.peer = e.peer;
    p.id = id;
    // The connect request carries the client's clock. Sent at 2000 and handled at 7040, it gives
    // 5040, which still includes the travel time.
    p.offset = static_cast<int32_t>(ep.Now() - e.data);
    const uint16_t index = static_cast<uint16_t>(slot);
    ApplyTimeout(e.peer, timeout);
    // The accept is queued first because the client counts as connected only once it has it. The
    // server's static data and the players already present follow, while those players learn of
    // the newcomer.
    ep.SendInternal(e.peer, Wire::MakeAccept(index, id, ep.Now()));
    if (serverData.has) ep.SendInternal(e.peer, Wire::MakeStaticData(serverData.Bytes(), serverData.Size()));
    ToOthers(static_cast<int>(slot), Wire::MakeRemote(Wire::kRemoteNew, index, id));
    for (size_t i = 0; i < players.size(); ++i)
      if (players[i].peer && i != slot)
        ep.SendInternal(e.peer, Wire::MakeRemote(Wire::kRemoteExisting, static_cast<uint16_t>(i), players[i].id));
    // Goes out whether or not occasional pings are on, so that each player's first offset gets
    // corrected at least once.
    SendClockPing(p);
    ep.Push(ID_NEW_INCOMING_CONNECTION, nullptr, 0, id, index);
  }

  void OnInternal(int slot, const unsigned char* data, size_t length) {
    Wire::InternalMessage m;
    if (!Wire::ParseInternal(data, length, m)) return;  // short or unknown: dropped
    Player& p = players[static_cast<size_t>(slot)];
    switch (m.type) {
      case Wire::kStaticData:
        // With no payload, Set is given the start of the message in place of a null pointer.
        p.data.Set(m.payload ? m.payload : data, m.payloadLength);
        ep.Push(ID_RECEIVED_STATIC_DATA, m.payload, m.payloadLength, p.id, static_cast<uint16_t>(slot));
        break;
      case Wire::kClockPing:
        ep.SendInternal(p.peer, Wire::MakeClockPong(m.t0, ep.Now()));
        break;
      case Wire::kClockPong: {
        const uint32_t now = ep.Now();
        // Assumes the client read its clock halfway through the round trip. Sent at 7040, back at
        // 7100, with t1 = 2070: 7040 + 30 - 2070 = 5000, so a client stamp of 2070 becomes 7070
        // here.
        p.offset = static_cast<int32_t>(m.t0 + (now - m.t0) / 2 - m.t1);
        break;
      }
      default:
        break;  // what only a server sends
    }
  }

  void OnEvent(ENetEvent& e) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        OnConnect(e);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        const int slot = IndexOf(e.peer);
        // Peers without a slot, such as refused or kicked ones, are ignored and not counted.
        if (slot < 0) break;
        const unsigned char* d = e.packet->data;
        const size_t n = e.packet->dataLength;
        Player& p = players[static_cast<size_t>(slot)];
        ep.CountReceived(n);
        ++p.stats.messagesReceived;
        p.stats.bytesReceived += static_cast<uint32_t>(n);
        if (e.channelID == kInternalChannel) {
          OnInternal(slot, d, n);
        } else if (n > 0) {
          std::vector<unsigned char> bytes(d, d + n);
          // The stamp is moved from the client's clock to ours in a copy of the packet, with the
          // skew taken off the offset.
          Endpoint::ShiftStamp(bytes, p.offset - ep.Skew());
          ep.PushRaw(std::move(bytes), p.id, static_cast<uint16_t>(slot));
        }
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        // Comes before the slot lookup: a peer turned away by us has had its notices already, and
        // removing it here is what lets Disconnect finish waiting.
        if (closing.erase(e.peer)) break;
        const int slot = IndexOf(e.peer);
        if (slot < 0) break;
        Player& p = players[static_cast<size_t>(slot)];
        // A client's Disconnect sends code 1, while a timeout arrives as 0.
        const bool told = e.data != 0;
        ep.Push(told ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, nullptr, 0, p.id,
                static_cast<uint16_t>(slot));
        ToOthers(slot, Wire::MakeRemote(told ? Wire::kRemoteGone : Wire::kRemoteLost, static_cast<uint16_t>(slot), p.id));
        // Frees the slot last, because the notices above still read p.id. The next player to
        // connect may get this index.
        p = Player();
        break;
      }
      default:
        break;
    }
  }

  bool OnOffline(const ENetAddress& from, const unsigned char* data, size_t length) {
    Wire::OfflineMessage m;
    if (!Wire::ParseOffline(data, length, m) || m.type != Wire::kPing) return true;
    // A ping that asks only for open servers gets no answer when the server is full; other pings
    // are answered as long as it is active.
    if (!active || (m.onlyIfFree && Connected() >= allowed)) return true;
    // The client's time goes back unchanged, so it can measure the round trip on its own clock.
    ep.SendDatagram(from, Wire::MakePong(m.time, offlineResponse.data(), offlineResponse.size()));
    return true;
  }

  void OnTick() {
    if (!occasional) return;
    // The unsigned difference stays right when the 32-bit clock wraps. A player pinged at 1000 is
    // due again at 2000.
    for (Player& p : players)
      if (p.peer && ep.Now() - p.lastClockPing >= kClockPingInterval) SendClockPing(p);
  }

  bool SendTo(Player& p, const unsigned char* data, size_t n, PacketPriority priority, PacketReliability reliability) {
    if (!ep.SendTo(p.peer, data, n, priority, reliability)) return false;
    // Values outside the enums are counted as LOW_PRIORITY and RELIABLE, which keeps the array
    // indexes in range. The endpoint has already been given the original values, and a failed send
    // is not counted.
    const int pr = priority < SYSTEM_PRIORITY || priority > LOW_PRIORITY ? LOW_PRIORITY : priority;
    const int r = reliability < UNRELIABLE || reliability > RELIABLE_SEQUENCED ? RELIABLE : reliability;
    ++p.stats.messagesSent[pr];
    p.stats.bytesSent[pr] += static_cast<uint32_t>(n);
    ++p.stats.messagesSentPerReliability[r];
    p.stats.bytesSentPerReliability[r] += static_cast<uint32_t>(n);
    return true;
  }

  // Leaves the ban list, static server data, ping response and timeout in place for the next
  // Start.
  void Stopped() {
    active = false;
    players.clear();
    closing.clear();
  }
};

RakServerInterface::RakServerInterface() : _impl(new Impl) {}
RakServerInterface::~RakServerInterface() = default;

bool RakServerInterface::Start(unsigned short allowedPlayers, unsigned int, int threadSleepTimer, unsigned short port,
                               const char* forceHostAddress) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  Impl& s = *_impl;
  if (s.active || s.ep.IsOpen()) return false;
  ENetAddress bind;
  if (!BindAddress(forceHostAddress, port, bind)) return false;
  // Room for at least 32 players plus the spares, capped at kMaxPeers: 10 allowed players give 40
  // peers, 100 give 108, and 5000 give 4000. SetAllowedPlayers does not resize the host later.
  size_t peers = std::max<size_t>(allowedPlayers, 32) + kSparePeers;
  if (peers > kMaxPeers) peers = kMaxPeers;
  if (!s.ep.Open(bind, peers, threadSleepTimer)) return false;
  s.allowed = allowedPlayers;
  s.active = true;
  return true;
}

// Marks the players as closing, asks them to leave, and waits up to blockDuration until their
// events have emptied the set. Clearing active first stops Send and ping answers during the wait.
// The local caller gets no packets about these departures.
void RakServerInterface::Disconnect(unsigned int blockDuration, unsigned char) {
  Impl& s = *_impl;
  {
    std::lock_guard<std::mutex> lock(s.ep.Lock());
    if (!s.ep.IsOpen()) return;
    for (Player& p : s.players)
      if (p.peer) {
        s.closing.insert(p.peer);
        enet_peer_disconnect(p.peer, 1);
      }
    enet_host_flush(s.ep.Host());
    s.active = false;
  }
  // Neither the wait nor Close runs under the lock, because the network thread has to go on
  // handling events until it ends.
  s.ep.WaitFor([&s] { return s.closing.empty(); }, blockDuration);
  s.ep.Close();
  std::lock_guard<std::mutex> lock(s.ep.Lock());
  s.Stopped();
}

bool RakServerInterface::IsActive() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->active;
}

unsigned short RakServerInterface::GetAllowedPlayers() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->allowed;
}

// Lowering the limit removes nobody; it only makes OnConnect refuse newcomers until enough players
// have left.
void RakServerInterface::SetAllowedPlayers(unsigned short allowedPlayers) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->allowed = allowedPlayers;
}

bool RakServerInterface::IsActivePlayerID(PlayerID playerId) const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->IndexOf(playerId) >= 0;
}

unsigned short RakServerInterface::GetConnectedPlayers() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->Connected();
}

// UNASSIGNED_PLAYER_ID sets the value for present and future players. A specific id changes that
// player alone and leaves the default as it was.
void RakServerInterface::SetTimeoutTime(uint32_t timeMS, PlayerID target) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  if (target == UNASSIGNED_PLAYER_ID) _impl->timeout = timeMS;
  for (Player& p : _impl->players)
    if (p.peer && (target == UNASSIGNED_PLAYER_ID || p.id == target)) ApplyTimeout(p.peer, timeMS);
}

// Frees the slot at once instead of waiting for ENet's event, so further messages from the peer
// are ignored. The closing entry keeps that event quiet, and the others are told as if the player
// had left on purpose.
void RakServerInterface::Kick(PlayerID playerId) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  Impl& s = *_impl;
  const int slot = s.IndexOf(playerId);
  if (slot < 0) return;
  Player& p = s.players[static_cast<size_t>(slot)];
  s.closing.insert(p.peer);
  enet_peer_disconnect(p.peer, 1);
  s.ToOthers(slot, Wire::MakeRemote(Wire::kRemoteGone, static_cast<uint16_t>(slot), p.id));
  enet_host_flush(s.ep.Host());
  p = Player();
}

void RakServerInterface::StartOccasionalPing() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->occasional = true;
}
void RakServerInterface::StopOccasionalPing() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->occasional = false;
}
bool RakServerInterface::IsOccasionalPing() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->occasional;
}

// Null data leaves an empty response, whatever the length says; pings are still answered.
void RakServerInterface::SetOfflinePingResponse(const char* data, unsigned int length) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->offlineResponse.clear();
  if (data) _impl->offlineResponse.assign(data, data + length);
}

// Takes effect at the next connection attempt; a player already connected from this address stays.
void RakServerInterface::AddToBanList(const char* ip) {
  if (!ip) return;
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->banned.insert(ip);
}
void RakServerInterface::RemoveFromBanList(const char* ip) {
  if (!ip) return;
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->banned.erase(ip);
}
void RakServerInterface::ClearBanList() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->banned.clear();
}
bool RakServerInterface::IsBanned(const char* ip) const {
  if (!ip) return false;
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->banned.count(ip) > 0;
}

int RakServerInterface::GetIndexFromPlayerID(PlayerID playerId) const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->IndexOf(playerId);
}

// An index beyond the slots and a free slot both give UNASSIGNED_PLAYER_ID.
PlayerID RakServerInterface::GetPlayerIDFromIndex(int index) const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  if (index < 0 || static_cast<size_t>(index) >= _impl->players.size() || !_impl->players[size_t(index)].peer)
    return UNASSIGNED_PLAYER_ID;
  return _impl->players[static_cast<size_t>(index)].id;
}

PlayerID RakServerInterface::GetInternalID() const {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->ep.LocalID();
}

// Leaves locking to the other overload, since std::mutex must not be locked twice by one thread.
bool RakServerInterface::Send(RakNet::BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                              char orderingChannel, PlayerID playerId, bool broadcast) {
  if (!bitStream) return false;
  return Send(reinterpret_cast<const char*>(bitStream->GetData()), static_cast<int>(bitStream->GetNumberOfBytesUsed()),
              priority, reliability, orderingChannel, playerId, broadcast);
}

bool RakServerInterface::Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                              char, PlayerID playerId, bool broadcast) {
  if (!data || length <= 0 || static_cast<uint32_t>(length) > kMaxSend) return false;
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  Impl& s = *_impl;
  if (!s.active) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  bool sent = false;
  for (Player& p : s.players) {
    if (!p.peer) continue;
    // With broadcast, playerId names the one player left out, so an id that nobody has reaches
    // everyone. Without it, playerId is the sole receiver.
    const bool addressed = broadcast ? !(p.id == playerId) : p.id == playerId;
    // SendTo stands on the left of || so that it runs for each addressed player; the other way
    // round, the first success would skip the rest. The result is true if at least one send
    // worked.
    if (addressed) sent = s.SendTo(p, bytes, static_cast<size_t>(length), priority, reliability) || sent;
  }
  return sent;
}

// UNASSIGNED_PLAYER_ID asks for the totals of the whole endpoint, and an unknown player gives
// null. The peer can be read without a check because IndexOf matches occupied slots only.
RakNetStatistics* RakServerInterface::GetStatistics(PlayerID playerId) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  Impl& s = *_impl;
  if (playerId == UNASSIGNED_PLAYER_ID) {
    s.stats = s.ep.Totals();
    return &s.stats;
  }
  const int slot = s.IndexOf(playerId);
  if (slot < 0) return nullptr;
  Player& p = s.players[static_cast<size_t>(slot)];
  p.stats.roundTripMs = p.peer->roundTripTime;
  p.stats.resends = p.peer->packetsLost;
  return &p.stats;
}

// Connected clients are not told; newcomers get the data in OnConnect, the others through
// SendStaticServerDataToClient.
void RakServerInterface::SetStaticServerData(const char* data, int length) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->serverData.Set(data, length);
}

RakNet::BitStream* RakServerInterface::GetStaticServerData() {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  return _impl->serverData.Get();
}

// Changes the server's copy only. ChangeStaticClientData passes it on to another client.
void RakServerInterface::SetStaticClientData(PlayerID playerId, const char* data, int length) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  const int slot = _impl->IndexOf(playerId);
  if (slot < 0) return;
  _impl->players[static_cast<size_t>(slot)].data.Set(data, length);
}

RakNet::BitStream* RakServerInterface::GetStaticClientData(PlayerID playerId) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  const int slot = _impl->IndexOf(playerId);
  return slot < 0 ? nullptr : _impl->players[static_cast<size_t>(slot)].data.Get();
}

// Sends the stored data of one player to one other client, which files it under that player's id
// and index. Both have to be connected, or nothing is sent.
void RakServerInterface::ChangeStaticClientData(PlayerID changed, PlayerID to) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  Impl& s = *_impl;
  const int from = s.IndexOf(changed), target = s.IndexOf(to);
  if (from < 0 || target < 0) return;
  const Player& c = s.players[static_cast<size_t>(from)];
  s.ep.SendInternal(s.players[static_cast<size_t>(target)].peer,
                    Wire::MakeChangedData(static_cast<uint16_t>(from), c.id, c.data.Bytes(), c.data.Size()));
  enet_host_flush(s.ep.Host());
}

void RakServerInterface::SendStaticServerDataToClient(PlayerID playerId) {
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  Impl& s = *_impl;
  const int slot = s.IndexOf(playerId);
  if (slot < 0 || !s.serverData.has) return;
  s.ep.SendInternal(s.players[static_cast<size_t>(slot)].peer,
                    Wire::MakeStaticData(s.serverData.Bytes(), s.serverData.Size()));
  enet_host_flush(s.ep.Host());
}

// Packets taken here are handed back through DeallocatePacket.
Packet* RakServerInterface::Receive() { return _impl->ep.Pop(); }
void RakServerInterface::DeallocatePacket(Packet* packet) { Endpoint::Free(packet); }

// Sends no disconnects and queues no notices. Close comes before the lock, as in Disconnect, and
// the slots are cleared once the network thread is done.
void RakServerInterface::DieSilentlyForTest() {
  _impl->ep.Close();
  std::lock_guard<std::mutex> lock(_impl->ep.Lock());
  _impl->Stopped();
}

void RakServerInterface::SetClockSkewForTest(int32_t skewMs) { _impl->ep.SetSkew(skewMs); }
