// What the client and the server share: an ENet host serviced by a network thread of its
// own, one lock around every ENet call, the queue of packets waiting for Receive, the
// endpoint's clock and traffic figures.
#pragma once
#include <enet/enet.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BitStream.h"
#include "RakNetStatistics.h"
#include "RakNetTypes.h"

namespace RakNet {

// ENet channels: reliable user messages (ordered), the unreliable ones, our own messages.
enum { kReliableChannel = 0, kUnreliableChannel = 1, kInternalChannel = 2, kChannelCount = 3 };
constexpr uint32_t kMaxSend = 1u << 20;
constexpr uint32_t kDefaultTimeout = 10000;

PlayerID ToPlayerID(const ENetAddress& a);
ENetAddress ToAddress(PlayerID id);
// The address to bind: loopback under the test switch, else any, unless a host is forced.
bool BindAddress(const char* forced, uint16_t port, ENetAddress& out);

// A copy of static data the library keeps; "none" differs from empty.
struct StaticData {
  bool has = false;
  RakNet::BitStream data;
  void Set(const unsigned char* bytes, size_t length) {
    has = bytes != nullptr;
    data.Reset();
    if (bytes && length) data.Write(reinterpret_cast<const char*>(bytes), static_cast<unsigned int>(length));
  }
  void Set(const char* bytes, int length) {
    Set(reinterpret_cast<const unsigned char*>(bytes), length > 0 ? static_cast<size_t>(length) : 0);
  }
  RakNet::BitStream* Get() { return has ? &data : nullptr; }
  const unsigned char* Bytes() const { return has ? data.GetData() : nullptr; }
  size_t Size() const { return has ? data.GetNumberOfBytesUsed() : 0; }
};

// The connection's time-out, and ENet's keep-alive pings often enough to notice it.
void ApplyTimeout(ENetPeer* peer, uint32_t ms);

class Endpoint {
 public:
  Endpoint();
  ~Endpoint();

  // Called with the lock held, on the network thread.
  std::function<void(ENetEvent&)> onEvent;
  std::function<bool(const ENetAddress&, const unsigned char*, size_t)> onOffline;
  std::function<void()> onTick;

  // Makes the host and starts its thread; the caller holds the lock.
  bool Open(const ENetAddress& bind, size_t peers, int sleepMs);
  // Stops and joins the thread, then destroys the host (which sends nothing). Not under the lock.
  void Close();
  bool IsOpen() const { return _host != nullptr; }
  // The local socket's address; unassigned without one.
  PlayerID LocalID() const;
  ENetHost* Host() const { return _host; }
  std::mutex& Lock() { return _lock; }
  // Waits, without the lock, until done() holds (checked under the lock) or ms pass.
  void WaitFor(const std::function<bool()>& done, uint32_t ms);

  // With the lock held.
  void Push(unsigned char id, const unsigned char* body, size_t bodyLength, PlayerID from, uint16_t index);
  void PushRaw(std::vector<unsigned char> data, PlayerID from, uint16_t index);
  bool SendTo(ENetPeer* peer, const unsigned char* data, size_t length, PacketPriority priority,
              PacketReliability reliability);
  void SendInternal(ENetPeer* peer, const std::vector<unsigned char>& message);
  void SendDatagram(const ENetAddress& to, const std::vector<unsigned char>& datagram);
  void CountReceived(size_t bytes);
  RakNetStatistics& Totals() { return _totals; }

  Packet* Pop();
  static void Free(Packet* packet);

  uint32_t Now() const { return GetTimeNow() + static_cast<uint32_t>(_skew.load()); }
  int32_t Skew() const { return _skew.load(); }
  void SetSkew(int32_t skew) { _skew.store(skew); }
  // A user message starting with a time stamp: the stamp from this process's clock into the
  // endpoint's (sending) or from the sender's into this process's (receiving, by offset).
  static void ShiftStamp(std::vector<unsigned char>& data, int32_t by);

 private:
  static uint32_t GetTimeNow();
  static int Intercept(ENetHost* host, ENetEvent* event);
  void Run();

  std::mutex _lock;
  std::condition_variable _serviced;
  ENetHost* _host = nullptr;
  std::thread _thread;
  bool _stop = false;
  bool _wake = false;  // something to send: service now
  int _sleepMs = 0;
  std::mutex _queueLock;
  std::deque<Packet*> _queue;
  RakNetStatistics _totals{};
  std::atomic<int32_t> _skew{0};
};

}  // namespace RakNet
