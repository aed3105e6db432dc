/*
 * Runs an ENet host on a thread and carries packets between it and the callers. Run holds _lock
 * while it services events, calls the hooks and flushes, and gives it up only while it waits on
 * _serviced. Pushed packets sit in _queue, under a lock of its own, until Pop hands them out and
 * Free deletes them. SendTo queues a packet in ENet and sets _wake, which cuts the thread's wait
 * short.
 */
#include "Endpoint.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "GetTime.h"
#include "RakNetTestHooks.h"
#include "RakNetWire.h"

namespace RakNet {
namespace {

std::mutex g_initLock;
int g_initCount = 0;
std::atomic<bool> g_loopback{false};
// The endpoint whose host the current thread services: the intercept hook's way back.
thread_local Endpoint* t_servicing = nullptr;

}  // namespace

void SetBindLoopbackForTest(bool loopback) { g_loopback.store(loopback); }
bool IsBindLoopbackForTest() {
  const char* env = std::getenv("CHANNELS_NET_LOOPBACK");
  return g_loopback.load() || (env && std::strcmp(env, "1") == 0);
}

PlayerID ToPlayerID(const ENetAddress& a) { return PlayerID{a.host, a.port}; }

ENetAddress ToAddress(PlayerID id) {
  ENetAddress a;
  a.host = id.binaryAddress;
  a.port = id.port;
  return a;
}

bool BindAddress(const char* forced, uint16_t port, ENetAddress& out) {
  out.port = port;
  if (forced && *forced) return enet_address_set_host_ip(&out, forced) == 0;
  if (IsBindLoopbackForTest()) return enet_address_set_host_ip(&out, "127.0.0.1") == 0;
  out.host = ENET_HOST_ANY;
  return true;
}

void ApplyTimeout(ENetPeer* peer, uint32_t ms) {
  if (!peer) return;
  // With minimum and maximum equal, the elapsed time alone decides, whatever the number of
  // retries.
  enet_peer_timeout(peer, 0, ms, ms);
  const uint32_t interval = ms / 4;
  // A quarter of the time-out, kept within 1 to 500 ms: 10000 gives 500, 1000 gives 250. Zero is
  // avoided because ENet would take it as its default.
  enet_peer_ping_interval(peer, interval == 0 ? 1 : interval < 500 ? interval : 500);
}

PlayerID Endpoint::LocalID() const {
  ENetAddress a;
  if (!_host || enet_socket_get_address(_host->socket, &a) != 0) return UNASSIGNED_PLAYER_ID;
  return ToPlayerID(a);
}

Endpoint::Endpoint() {
  std::lock_guard<std::mutex> guard(g_initLock);
  // ENet is set up once per process: the first endpoint starts it and the last one destroyed shuts
  // it down.
  if (g_initCount++ == 0) enet_initialize();
}

Endpoint::~Endpoint() {
  Close();
  while (Packet* p = Pop()) Free(p);
  std::lock_guard<std::mutex> guard(g_initLock);
  if (--g_initCount == 0) enet_deinitialize();
}

uint32_t Endpoint::GetTimeNow() { return GetTime(); }

bool Endpoint::Open(const ENetAddress& bind, size_t peers, int sleepMs) {
  // An open endpoint keeps its host, address and sleep time; the new arguments are ignored.
  if (_host) return true;
  _host = enet_host_create(&bind, peers, kChannelCount, 0, 0);
  if (!_host) return false;
  // Larger incoming packets are dropped by ENet itself.
  _host->maximumPacketSize = kMaxSend + 64;
  _host->intercept = &Endpoint::Intercept;
  _sleepMs = sleepMs < 0 ? 0 : sleepMs;
  _stop = false;
  // Run blocks on the lock the caller holds, so it starts servicing once the caller lets go.
  _thread = std::thread([this] { Run(); });
  return true;
}

void Endpoint::Close() {
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (!_host) return;
    _stop = true;
  }
  _serviced.notify_all();
  // Joined without the lock, which Run needs to wake from its wait and see _stop. The host goes
  // only after the thread has ended.
  if (_thread.joinable()) _thread.join();
  std::lock_guard<std::mutex> guard(_lock);
  enet_host_destroy(_host);
  _host = nullptr;
}

void Endpoint::Run() {
  std::unique_lock<std::mutex> lock(_lock);
  t_servicing = this;
  while (!_stop) {
    ENetEvent event;
    // A zero timeout keeps ENet from blocking while the lock is held.
    while (!_stop && enet_host_service(_host, &event, 0) > 0) {
      if (onEvent) onEvent(event);
      // The packet dies here, so onEvent must copy whatever it keeps.
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    if (_stop) break;
    if (onTick) onTick();
    // Sends what the hooks have queued before the thread sleeps.
    enet_host_flush(_host);
    _serviced.notify_all();
    // The thread sleep between services; a stop wakes it at once.
    _serviced.wait_for(lock, std::chrono::milliseconds(_sleepMs ? _sleepMs : 1), [this] { return _stop || _wake; });
    // Cleared under the lock, so a later SendTo sets it again and its wake-up is not lost.
    _wake = false;
  }
  t_servicing = nullptr;
}

int Endpoint::Intercept(ENetHost* host, ENetEvent*) {
  // ENet's hook passes no user pointer, hence the thread-local. Returning 1 tells ENet the
  // datagram is used up; 0 lets it parse the data as its own protocol.
  Endpoint* self = t_servicing;
  if (!self || self->_host != host || !Wire::IsOffline(host->receivedData, host->receivedDataLength)) return 0;
  if (self->onOffline) self->onOffline(host->receivedAddress, host->receivedData, host->receivedDataLength);
  return 1;
}

void Endpoint::WaitFor(const std::function<bool()>& done, uint32_t ms) {
  std::unique_lock<std::mutex> lock(_lock);
  // A closed host also ends the wait, since done() could then never come true.
  _serviced.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !_host || done(); });
}

void Endpoint::Push(unsigned char id, const unsigned char* body, size_t bodyLength, PlayerID from, uint16_t index) {
  std::vector<unsigned char> data{id};
  Wire::AppendBytes(data, body, bodyLength);
  PushRaw(std::move(data), from, index);
}

void Endpoint::PushRaw(std::vector<unsigned char> data, PlayerID from, uint16_t index) {
  Packet* p = new Packet;
  p->playerIndex = index;
  p->playerId = from;
  p->length = static_cast<uint32_t>(data.size());
  p->bitSize = p->length * 8u;
  // At least one byte, so data is a real allocation even for an empty message.
  p->data = new unsigned char[data.empty() ? 1 : data.size()];
  if (!data.empty()) std::memcpy(p->data, data.data(), data.size());
  std::lock_guard<std::mutex> guard(_queueLock);
  _queue.push_back(p);
}

Packet* Endpoint::Pop() {
  std::lock_guard<std::mutex> guard(_queueLock);
  if (_queue.empty()) return nullptr;
  Packet* p = _queue.front();
  _queue.pop_front();
  return p;
}

void Endpoint::Free(Packet* packet) {
  if (!packet) return;
  delete[] packet->data;
  delete packet;
}

bool Endpoint::SendTo(ENetPeer* peer, const unsigned char* data, size_t length, PacketPriority priority,
                      PacketReliability reliability) {
  if (!peer || !data || length == 0 || length > kMaxSend) return false;
  enet_uint32 flags = 0;
  uint8_t channel = kUnreliableChannel;
  // UNRELIABLE may arrive in any order. UNRELIABLE_SEQUENCED keeps flags 0, so ENet drops late
  // packets. The other kinds share one reliable channel and so arrive in order, even plain
  // RELIABLE.
  if (reliability == UNRELIABLE) {
    flags = ENET_PACKET_FLAG_UNSEQUENCED;
  } else if (reliability != UNRELIABLE_SEQUENCED) {
    flags = ENET_PACKET_FLAG_RELIABLE;
    channel = kReliableChannel;
  }
  // Copied because the time stamp is rewritten for the endpoint's clock; the caller's bytes stay
  // unchanged.
  std::vector<unsigned char> bytes(data, data + length);
  ShiftStamp(bytes, Skew());
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
  if (!packet) return false;
  if (enet_peer_send(peer, channel, packet) != 0) {
    // ENet takes the packet over only when the send succeeds.
    enet_packet_destroy(packet);
    return false;
  }
  // The network thread sends what has gathered as soon as it wakes.
  if (!_wake) {
    _wake = true;
    _serviced.notify_all();
  }
  // Out-of-range values are counted under a valid index, as they would otherwise write outside the
  // arrays.
  const int p = priority < SYSTEM_PRIORITY || priority > LOW_PRIORITY ? LOW_PRIORITY : priority;
  const int r = reliability < UNRELIABLE || reliability > RELIABLE_SEQUENCED ? RELIABLE : reliability;
  ++_totals.messagesSent[p];
  _totals.bytesSent[p] += static_cast<uint32_t>(length);
  ++_totals.messagesSentPerReliability[r];
  _totals.bytesSentPerReliability[r] += static_cast<uint32_t>(length);
  return true;
}

// Neither counted in the totals nor waking the thread: the message leaves with the next service or
// flush.
void Endpoint::SendInternal(ENetPeer* peer, const std::vector<unsigned char>& message) {
  if (!peer || message.empty()) return;
  ENetPacket* packet = enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet && enet_peer_send(peer, kInternalChannel, packet) != 0) enet_packet_destroy(packet);
}

void Endpoint::SendDatagram(const ENetAddress& to, const std::vector<unsigned char>& datagram) {
  if (!_host) return;
  ENetBuffer buffer;
  buffer.data = const_cast<unsigned char*>(datagram.data());
  buffer.dataLength = datagram.size();
  enet_socket_send(_host->socket, &to, &buffer, 1);
}

void Endpoint::CountReceived(size_t bytes) {
  ++_totals.messagesReceived;
  _totals.bytesReceived += static_cast<uint32_t>(bytes);
}

void Endpoint::ShiftStamp(std::vector<unsigned char>& data, int32_t by) {
  if (by == 0 || data.size() < 5 || data[0] != ID_TIMESTAMP) return;
  uint32_t t = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
  // Unsigned addition wraps, so negative shifts work too: bytes 10 27 00 00 (hex) are 10000, and a
  // shift of -16 gives 9984, stored as 00 27 00 00.
  t += static_cast<uint32_t>(by);
  for (int i = 0; i < 4; ++i) data[1 + i] = static_cast<unsigned char>(t >> (8 * i));
}

}  // namespace RakNet
