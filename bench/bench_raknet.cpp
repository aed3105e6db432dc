// 64-byte reliable ordered messages from a client to a server on 127.0.0.1, Send to Receive,
// through the reliable-UDP stand-in against raw ENet doing the same. The counter
// "vs_enet" is the stand-in's message rate divided by raw ENet's.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <thread>

#include "RakClient.h"
#include "RakNetTestHooks.h"
#include "RakServerInterface.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both benchmarks send the same batch and message size, so their rates compare like with like: one
// iteration is 2000 messages of 64 bytes sent and then received.
constexpr int kBatch = 2000;
constexpr int kSize = 64;

// BM_RawEnet writes it and BM_StandIn reads it, so the raw run has to come first; 0 means there is
// no baseline, as when a filter leaves that run out.
double g_enetRate = 0;

// Raw ENet: one host each, serviced on this thread.
void BM_RawEnet(benchmark::State& state) {
  enet_initialize();
  ENetAddress bind;
  enet_address_set_host_ip(&bind, "127.0.0.1");
  bind.port = 0;
  ENetHost* server = enet_host_create(&bind, 1, 1, 0, 0);
  ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
  ENetAddress to = bind;
  // Port 0 let the system choose a free port, so the real one is read back from the socket before
  // the client connects.
  enet_socket_get_address(server->socket, &to);
  ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
  ENetEvent e;
  bool up = false;
  // Both hosts live on this thread, so the handshake advances only while each is serviced in turn;
  // at up to 1 ms a call, the wait ends after about two seconds.
  for (int i = 0; i < 1000 && !up; ++i) {
    enet_host_service(server, &e, 1);
    if (enet_host_service(client, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) up = true;
  }
  if (!up) state.SkipWithError("no connection");
  unsigned char message[kSize] = {100};
  int64_t received = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      enet_peer_send(peer, 0, enet_packet_create(message, kSize, ENET_PACKET_FLAG_RELIABLE));
    int got = 0;
    while (got < kBatch) {
      // Sending only queues packets; servicing the client puts them on the wire and handles the
      // acknowledgements, so the batch would never arrive without this call.
      enet_host_service(client, &e, 0);
      while (enet_host_service(server, &e, 0) > 0)
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          ++got;
          // A received packet belongs to the receiver, which has to destroy it.
          enet_packet_destroy(e.packet);
        }
    }
    received += got;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  g_enetRate = seconds > 0 ? received / seconds : 0;
  state.counters["messages_per_s"] = g_enetRate;
  enet_peer_reset(peer);
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
}
BENCHMARK(BM_RawEnet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StandIn(benchmark::State& state) {
  RakNet::SetBindLoopbackForTest(true);
  RakServerInterface server;
  RakClient client;
  server.Start(1, 0, 0, 0);
  client.Connect("127.0.0.1", server.GetInternalID().port, 0, 0, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!client.IsConnected() && Clock::now() < deadline) std::this_thread::yield();
  if (!client.IsConnected()) state.SkipWithError("no connection");
  while (Packet* p = server.Receive()) server.DeallocatePacket(p);
  char message[kSize] = {100};
  int64_t received = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) client.Send(message, kSize, HIGH_PRIORITY, RELIABLE_ORDERED, 0);
    int got = 0;
    while (got < kBatch) {
      if (Packet* p = server.Receive()) {
        ++got;
        server.DeallocatePacket(p);
      } else {
        std::this_thread::yield();
      }
    }
    received += got;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double rate = seconds > 0 ? received / seconds : 0;
  state.counters["messages_per_s"] = rate;
  // Left out when no raw rate was stored, which also avoids dividing by zero.
  if (g_enetRate > 0) state.counters["vs_enet"] = rate / g_enetRate;
  client.Disconnect(100);
  server.Disconnect(0);
}
BENCHMARK(BM_StandIn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
