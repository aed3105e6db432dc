// The network road in a test scene: both engines, command channels made in a mode with their
// links, loopback ports, and frames called until something happened (bounded).
#pragma once
#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "Daz_CallerNet.h"
#include "Daz_CallerNetOrder.h"
#include "Daz_Datagram.h"
#include "Daz_HostNet.h"
#include "Daz_HostNetOrder.h"
#include "Daz_ParticipantTag.h"
#include "NetTestScene.h"
#include "RakNetTestHooks.h"

namespace nettest {

inline PlayerID Address(const char* dotted, uint16_t port) {
  PlayerID id;
  inet_pton(AF_INET, dotted, &id.binaryAddress);
  id.port = port;
  return id;
}

struct NetRoad : NetScene {
  NetRoad() { RakNet::SetBindLoopbackForTest(true); }

  Daz_HostNet* Host() {
    if (!host) {
      host = Make<Daz_HostNet>(Daz_HostNet::TypeGuid());
      host->CallChannel();
    }
    return host;
  }
  Daz_CallerNet* Caller() {
    if (!caller) {
      caller = Make<Daz_CallerNet>(Daz_CallerNet::TypeGuid());
      caller->CallChannel();
    }
    return caller;
  }
  // A command in a mode, its links filled by position (null leaves one empty).
  template <class Order>
  Order* Command(const char* desc, std::vector<R3o_Channel*> links = {}) {
    auto* order = Make<Order>(Order::TypeGuid());
    EXPECT_EQ(order->CCI_SetMode(desc), 0) << desc;
    for (size_t i = 0; i < links.size(); ++i)
      if (links[i]) {
        EXPECT_TRUE(order->SetChild(links[i], static_cast<int>(i))) << desc << " link " << i;
      }
    return order;
  }
  Daz_HostNetOrder* Server(const char* desc, std::vector<R3o_Channel*> links = {}) {
    return Command<Daz_HostNetOrder>(desc, std::move(links));
  }
  Daz_CallerNetOrder* Client(const char* desc, std::vector<R3o_Channel*> links = {}) {
    return Command<Daz_CallerNetOrder>(desc, std::move(links));
  }
  Daz_ParticipantTag* Tag(PlayerID id = UNASSIGNED_PLAYER_ID) {
    auto* t = Make<Daz_ParticipantTag>(Daz_ParticipantTag::TypeGuid());
    if (!(id == UNASSIGNED_PLAYER_ID)) t->SetPlayerID(id);
    return t;
  }
  // Calls the engines (and the extra channels) until done() holds; false after five seconds.
  bool Pump(const std::function<bool()>& done, std::vector<R3o_Channel*> extra = {}, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (host) host->CallChannel();
      if (caller) caller->CallChannel();
      for (R3o_Channel* c : extra) c->CallChannel();
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }
  // Server 0 started on a loopback port and the client connected to it.
  unsigned short Connect() {
    Host();
    Caller();
    const unsigned short port = FreeLoopbackPort();
    Server("Start", {Value(0), Value(8), Value(1), Value(port)})->CallChannel();
    EXPECT_TRUE(Host()->GetServer(0)->IsActive());
    auto* ok = Value(-1);
    Client("Connect", {Text("127.0.0.1"), Value(port), nullptr, Value(1), ok})->CallChannel();
    EXPECT_EQ(ok->GetFloat(), 1);
    EXPECT_TRUE(Pump([&] { return Caller()->GetClient()->IsConnected() && Host()->GetServer(0)->GetConnectedPlayers(); }));
    return port;
  }

  Daz_HostNet* host = nullptr;
  Daz_CallerNet* caller = nullptr;
};

}  // namespace nettest
