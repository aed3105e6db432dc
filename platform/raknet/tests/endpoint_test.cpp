// The client and server endpoints on 127.0.0.1: connection, refusals, ordering, leaving,
// remote notifications, broadcast, static data, time stamps, unconnected pings, and
// hostile datagrams that must crash nothing. Every wait is bounded.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GetTime.h"
#include "RakClient.h"
#include "RakNetTestHooks.h"
#include "RakNetWire.h"
#include "RakServerInterface.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// A packet copied out in full, so it stays usable after the endpoint has taken the original back.
struct Got {
  Bytes data;
  PlayerID from;
  uint16_t index;
};

// Everything each endpoint handed out, in order; every inbox of one endpoint shares it.
std::map<const void*, std::vector<Got>>& Received() {
  // Map nodes do not move when others are added, so an Inbox can hold a reference to its list.
  // Clearing the map ends those references, so no Inbox may be used after that.
  static std::map<const void*, std::vector<Got>> received;
  return received;
}

// Empties an endpoint into its history and searches there, so packets that arrive while another id
// is awaited are kept for later checks.
template <class E>
struct Inbox {
  explicit Inbox(E& e) : endpoint(e), got(Received()[&e]) {}
  void Drain() {
    // Each packet goes back to the endpoint that gave it, once its bytes are copied.
    while (Packet* p = endpoint.Receive()) {
      got.push_back({Bytes(p->data, p->data + p->length), p->playerId, p->playerIndex});
      endpoint.DeallocatePacket(p);
    }
  }
  // Waits until a packet with this id has arrived (counting from `from`); its position or -1.
  int WaitFor(unsigned char id, int ms = 5000, size_t from = 0) {
    // The history is searched as well as new arrivals, so a packet drained before the call counts
    // too. To wait for a fresh one, pass a list size noted before the action that causes it.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      Drain();
      for (size_t i = from; i < got.size(); ++i)
        if (!got[i].data.empty() && got[i].data[0] == id) return static_cast<int>(i);
      // The deadline is tested after draining and searching, so even a wait of 0 ms looks once.
      if (Clock::now() > end) return -1;
      std::this_thread::yield();
    }
  }
  // Does not wait: false means that no such packet has arrived so far. A test that relies on
  // absence needs a later packet or a timed wait to back it up.
  bool Has(unsigned char id) {
    Drain();
    for (const Got& g : got)
      if (!g.data.empty() && g.data[0] == id) return true;
    return false;
  }
  E& endpoint;
  std::vector<Got>& got;
};

// Binds to loopback and gives each test an empty history. Teardown also removes the clock shift,
// so that it cannot leak into the next test.
struct Loopback : ::testing::Test {
  void SetUp() override {
    RakNet::SetBindLoopbackForTest(true);
    Received().clear();
  }
  void TearDown() override {
    RakNet::SetTimeShiftForTest(0);
    Received().clear();
  }

  // A server on an ephemeral loopback port.
  std::unique_ptr<RakServerInterface> Server(unsigned short allowed = 8) {
    auto s = std::make_unique<RakServerInterface>();
    EXPECT_TRUE(s->Start(allowed, 0, 1, 0));
    return s;
  }
  // The port is not fixed in advance, so it can be asked for only once the server has started.
  static unsigned short PortOf(RakServerInterface& s) { return s.GetInternalID().port; }
  // A client connected to the server, with both acceptances seen.
  std::unique_ptr<RakClient> Connected(RakServerInterface& s, Inbox<RakServerInterface>& serverInbox) {
    auto c = std::make_unique<RakClient>();
    // Shorter than the default 5000 ms of WaitFor, so a time-out still falls within one wait.
    c->SetTimeoutTime(2000);
    EXPECT_TRUE(c->Connect("127.0.0.1", PortOf(s), 0, 0, 1));
    // This inbox is temporary, but whatever it drains stays in the shared history, where an inbox
    // the test makes later for the same client finds it.
    Inbox<RakClient> in(*c);
    EXPECT_GE(in.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED), 0);
    // Skips the notices of earlier clients. The new one cannot be skipped: the server's inbox has
    // not been drained since Connect, so its notice is not in the list yet.
    const size_t before = serverInbox.got.size();
    EXPECT_GE(serverInbox.WaitFor(ID_NEW_INCOMING_CONNECTION, 5000, before), 0);
    return c;
  }
};

TEST_F(Loopback, ConnectionIsAcceptedWithIndexesAndAddressesBothWays) {
  auto server = Server();
  Inbox<RakServerInterface> sin(*server);
  RakClient client;
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(client.GetPlayerID() == UNASSIGNED_PLAYER_ID);
  ASSERT_TRUE(client.Connect("127.0.0.1", PortOf(*server), 0, 0, 1));
  EXPECT_FALSE(client.Connect("127.0.0.1", PortOf(*server), 0, 0, 1));  // already under way
  Inbox<RakClient> cin(client);
  const int accepted = cin.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED);
  ASSERT_GE(accepted, 0);
  const int incoming = sin.WaitFor(ID_NEW_INCOMING_CONNECTION);
  ASSERT_GE(incoming, 0);
  EXPECT_TRUE(client.IsConnected());
  EXPECT_EQ(client.GetPlayerIndex(), 0);
  const PlayerID seen = client.GetPlayerID();
  // Both ends must name the client by the same address, the one the server sees.
  EXPECT_TRUE(seen == sin.got[size_t(incoming)].from);
  EXPECT_EQ(sin.got[size_t(incoming)].index, 0);
  EXPECT_STREQ(client.PlayerIDToDottedIP(seen), "127.0.0.1");
  // Nothing translates ports on loopback, so the port the server sees is the client's own.
  EXPECT_EQ(seen.port, client.GetInternalID().port);
  EXPECT_EQ(client.GetServerID().port, PortOf(*server));
  EXPECT_TRUE(cin.got[size_t(accepted)].from == client.GetServerID());
  EXPECT_EQ(server->GetIndexFromPlayerID(seen), 0);
  EXPECT_TRUE(server->GetPlayerIDFromIndex(0) == seen);
  // An index nobody holds gives the unassigned address, not an error.
  EXPECT_TRUE(server->GetPlayerIDFromIndex(1) == UNASSIGNED_PLAYER_ID);
  EXPECT_TRUE(server->IsActivePlayerID(seen));
  EXPECT_EQ(server->GetConnectedPlayers(), 1);
  EXPECT_EQ(client.GetIndexFromPlayerID(seen), 0);
}

TEST_F(Loopback, RefusalsAndFailedAttempts) {
  auto full = Server(1);
  Inbox<RakServerInterface> fin(*full);
  // Takes the only place, and must stay alive through the loop below for the server to remain
  // full.
  auto first = Connected(*full, fin);
  auto banned = Server();
  banned->AddToBanList("127.0.0.1");
  EXPECT_TRUE(banned->IsBanned("127.0.0.1"));
  EXPECT_FALSE(banned->IsBanned("127.0.0.2"));
  // A port where nothing listens: a server started and stopped again.
  unsigned short nobody = 0;
  {
    RakServerInterface gone;
    ASSERT_TRUE(gone.Start(1, 0, 1, 0));
    // Read while the server still runs; stopping it then leaves the port without a listener.
    nobody = PortOf(gone);
    gone.Disconnect(0);
  }
  const struct {
    unsigned short port;
    unsigned char expected;
  } cases[] = {{PortOf(*full), ID_NO_FREE_INCOMING_CONNECTIONS},
               {PortOf(*banned), ID_CONNECTION_BANNED},
               {nobody, ID_CONNECTION_ATTEMPT_FAILED}};
  for (const auto& c : cases) {
    RakClient client;
    client.SetTimeoutTime(500);
    ASSERT_TRUE(client.Connect("127.0.0.1", c.port, 0, 0, 1));
    Inbox<RakClient> in(client);
    // The cast prints the id as a number instead of a character.
    EXPECT_GE(in.WaitFor(c.expected), 0) << int(c.expected);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(in.Has(ID_CONNECTION_REQUEST_ACCEPTED));
  }
  // The refused client neither took the place nor pushed out the one who holds it.
  EXPECT_EQ(full->GetConnectedPlayers(), 1);
}

TEST_F(Loopback, ReliableOrderedArriveWholeAndInOrderSequencedNeverGoBack) {
  auto server = Server();
  Inbox<RakServerInterface> sin(*server);
  auto client = Connected(*server, sin);
  constexpr uint32_t kReliable = 10000, kSequenced = 2000;
  for (uint32_t i = 0; i < kReliable; ++i) {
    // The id, a four-byte counter and four filler bytes. The receiver compares the counter with
    // the one it expects next.
    unsigned char m[9] = {100};
    std::memcpy(m + 1, &i, 4);
    std::memset(m + 5, 0x5A, 4);
    ASSERT_TRUE(client->Send(reinterpret_cast<char*>(m), 9, HIGH_PRIORITY, RELIABLE_ORDERED, 0));
  }
  for (uint32_t i = 0; i < kSequenced; ++i) {
    unsigned char m[5] = {101};
    std::memcpy(m + 1, &i, 4);
    // These may be lost, so neither the result nor full arrival is checked, only that the numbers
    // never go back.
    client->Send(reinterpret_cast<char*>(m), 5, LOW_PRIORITY, UNRELIABLE_SEQUENCED, 0);
  }
  const auto end = Clock::now() + std::chrono::seconds(30);
  uint32_t next = 0;
  // One below the first number, so that 0 passes the greater-than check; 64 bits hold both -1 and
  // the whole uint32_t range.
  int64_t lastSequenced = -1;
  while (next < kReliable && Clock::now() < end) {
    // Reads the server directly instead of through the inbox, so the order is checked as packets
    // come out. Packets with other ids are released without a check.
    while (Packet* p = server->Receive()) {
      if (p->data[0] == 100) {
        ASSERT_EQ(p->length, 9u);
        uint32_t n;
        std::memcpy(&n, p->data + 1, 4);
        ASSERT_EQ(n, next);
        ++next;
      } else if (p->data[0] == 101) {
        uint32_t n;
        std::memcpy(&n, p->data + 1, 4);
        // Gaps are allowed; a repeated or older number is not.
        ASSERT_GT(int64_t(n), lastSequenced);
        lastSequenced = n;
      }
      server->DeallocatePacket(p);
    }
    std::this_thread::yield();
  }
  EXPECT_EQ(next, kReliable);
  RakNetStatistics* stats = client->GetStatistics();
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->messagesSent[HIGH_PRIORITY], kReliable);
  EXPECT_EQ(stats->messagesSentPerReliability[RELIABLE_ORDERED], kReliable);
  // Counts the bytes handed to Send without transport overhead: 2000 messages of 5 bytes make
  // 10000.
  EXPECT_EQ(stats->bytesSent[LOW_PRIORITY], kSequenced * 5);
  char text[2048];
  ASSERT_TRUE(StatisticsToString(stats, text, sizeof(text), 2));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(text).rfind("Bytes sent:", 0), 0u) << text;
  char tiny[8];
  ASSERT_TRUE(StatisticsToString(stats, tiny, sizeof(tiny), 2));
  // A cut text is still a success: 7 characters and the terminator fill the 8 bytes.
  EXPECT_EQ(std::strlen(tiny), 7u);
  EXPECT_EQ(server->GetStatistics(UNASSIGNED_PLAYER_ID)->messagesReceived >= kReliable, true);
  // An address that belongs to no client gives null, unlike the unassigned address above.
  EXPECT_EQ(server->GetStatistics(PlayerID{0x01020304u, 1}), nullptr);
}

TEST_F(Loopback, LeavingIsToldToTheOtherEndAndToTheOtherClients) {
  auto server = Server();
  // Short enough for a silent death to be noticed well inside the 10000 ms wait at the end.
  server->SetTimeoutTime(600, UNASSIGNED_PLAYER_ID);
  Inbox<RakServerInterface> sin(*server);
  auto a = Connected(*server, sin);
  Inbox<RakClient> ain(*a);
  auto b = Connected(*server, sin);
  Inbox<RakClient> bin(*b);
  // The newcomer is announced to the first, the first to the newcomer.
  const int announced = ain.WaitFor(ID_REMOTE_NEW_INCOMING_CONNECTION);
  ASSERT_GE(announced, 0);
  EXPECT_TRUE(ain.got[size_t(announced)].from == b->GetPlayerID());
  EXPECT_EQ(ain.got[size_t(announced)].index, 1);
  const int existing = bin.WaitFor(ID_REMOTE_EXISTING_CONNECTION);
  ASSERT_GE(existing, 0);
  EXPECT_TRUE(bin.got[size_t(existing)].from == a->GetPlayerID());
  // The announcement also taught b the index of a, so the lookup works for a client other than
  // itself.
  EXPECT_EQ(b->GetIndexFromPlayerID(a->GetPlayerID()), 0);

  // b leaves with a word: 20 at the server, 29 at a.
  const PlayerID bId = b->GetPlayerID();
  size_t mark = sin.got.size();
  b->Disconnect(500);
  EXPECT_FALSE(b->IsConnected());
  const int left = sin.WaitFor(ID_DISCONNECTION_NOTIFICATION, 5000, mark);
  ASSERT_GE(left, 0);
  EXPECT_TRUE(sin.got[size_t(left)].from == bId);
  EXPECT_GE(ain.WaitFor(ID_REMOTE_DISCONNECTION_NOTIFICATION), 0);
  EXPECT_FALSE(bin.Has(ID_DISCONNECTION_NOTIFICATION));  // the one who leaves is not told

  // A kicked client hears 20.
  auto c = Connected(*server, sin);
  Inbox<RakClient> cin(*c);
  server->Kick(c->GetPlayerID());
  EXPECT_GE(cin.WaitFor(ID_DISCONNECTION_NOTIFICATION), 0);
  // Needs no wait of its own: by the time the client has handed out the notice it must already
  // count as disconnected.
  EXPECT_FALSE(c->IsConnected());

  // a dies without a word: 21 at the server once the time-out passes.
  mark = sin.got.size();
  // No farewell is sent, so the server can learn of it only from the time-out.
  a->DieSilentlyForTest();
  EXPECT_GE(sin.WaitFor(ID_CONNECTION_LOST, 10000, mark), 0);
  // b has left, c was kicked and a is lost, so all three places must be free again.
  EXPECT_EQ(server->GetConnectedPlayers(), 0);
}

TEST_F(Loopback, ServerThatDiesIsLostAndOneThatStopsSaysSo) {
  auto server = Server();
  Inbox<RakServerInterface> sin(*server);
  auto a = Connected(*server, sin);
  auto b = Connected(*server, sin);
  // Lowers the 2000 ms that Connected set. The farewell must still be what a reports, not a lost
  // connection.
  a->SetTimeoutTime(600);
  Inbox<RakClient> ain(*a), bin(*b);
  server->Disconnect(300);
  EXPECT_FALSE(server->IsActive());
  EXPECT_GE(ain.WaitFor(ID_DISCONNECTION_NOTIFICATION), 0);
  EXPECT_GE(bin.WaitFor(ID_DISCONNECTION_NOTIFICATION), 0);

  auto again = Server();
  Inbox<RakServerInterface> in2(*again);
  auto c = Connected(*again, in2);
  // With no farewell to come, this time-out is what ends the connection, well within the 10000 ms
  // wait.
  c->SetTimeoutTime(600);
  Inbox<RakClient> cin(*c);
  again->DieSilentlyForTest();
  EXPECT_GE(cin.WaitFor(ID_CONNECTION_LOST, 10000), 0);
  EXPECT_FALSE(c->IsConnected());
}

TEST_F(Loopback, BroadcastReachesEveryoneButTheGivenPlayer) {
  auto server = Server();
  Inbox<RakServerInterface> sin(*server);
  auto a = Connected(*server, sin);
  auto b = Connected(*server, sin);
  Inbox<RakClient> ain(*a), bin(*b);
  const char hello[] = {char(110), 'h', 'i'};
  // With the broadcast flag set, the address names the one player left out; without it, as in the
  // next send, the sole receiver.
  ASSERT_TRUE(server->Send(hello, 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a->GetPlayerID(), true));
  EXPECT_GE(bin.WaitFor(110), 0);
  const char direct[] = {char(111)};
  ASSERT_TRUE(server->Send(direct, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a->GetPlayerID(), false));
  EXPECT_GE(ain.WaitFor(111), 0);
  EXPECT_FALSE(ain.Has(110));  // reliable ordered: had it been sent to a, it would stand before 111
  // The unassigned address leaves nobody out, so a now gets 110 as well.
  ASSERT_TRUE(server->Send(hello, 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0, UNASSIGNED_PLAYER_ID, true));
  EXPECT_GE(ain.WaitFor(110), 0);
  // A direct send to an address that is not connected fails at once.
  EXPECT_FALSE(server->Send(hello, 3, HIGH_PRIORITY, RELIABLE, 0, PlayerID{0x01020304u, 9}, false));
}

TEST_F(Loopback, StaticDataTravelsOnConnectionAndOnRequest) {
  auto server = Server();
  server->SetStaticServerData("srv", 3);
  Inbox<RakServerInterface> sin(*server);
  RakClient a;
  // On a client, the unassigned address stands for its own data. It is set before Connect so that
  // it can travel with the connection.
  a.SetStaticClientData(UNASSIGNED_PLAYER_ID, "alpha", 5);
  ASSERT_NE(a.GetStaticClientData(UNASSIGNED_PLAYER_ID), nullptr);
  ASSERT_TRUE(a.Connect("127.0.0.1", PortOf(*server), 0, 0, 1));
  Inbox<RakClient> ain(a);
  const int got = ain.WaitFor(ID_RECEIVED_STATIC_DATA);
  ASSERT_GE(got, 0);
  EXPECT_EQ(ain.got[size_t(got)].data, (Bytes{28, 's', 'r', 'v'}));
  ASSERT_NE(a.GetStaticServerData(), nullptr);
  // The stored copy holds the three data bytes without the id that leads the packet.
  EXPECT_EQ(a.GetStaticServerData()->GetNumberOfBytesUsed(), 3u);
  const int atServer = sin.WaitFor(ID_RECEIVED_STATIC_DATA);
  ASSERT_GE(atServer, 0);
  RakNet::BitStream* alpha = server->GetStaticClientData(a.GetPlayerID());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(alpha->GetData()), alpha->GetNumberOfBytesUsed()), "alpha");

  auto b = Connected(*server, sin);
  Inbox<RakClient> bin(*b);
  // b never set any data, which shows as null and not as an empty stream.
  EXPECT_EQ(server->GetStaticClientData(b->GetPlayerID()), nullptr);
  // The first address says whose data is sent, the second who gets it. The packet at b carries the
  // address of a, although the server sends it.
  server->ChangeStaticClientData(a.GetPlayerID(), b->GetPlayerID());
  const int changed = bin.WaitFor(ID_REMOTE_STATIC_DATA);
  ASSERT_GE(changed, 0);
  EXPECT_TRUE(bin.got[size_t(changed)].from == a.GetPlayerID());
  RakNet::BitStream* copy = b->GetStaticClientData(a.GetPlayerID());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNumberOfBytesUsed(), 5u);

  a.SetStaticClientData(UNASSIGNED_PLAYER_ID, "beta", 4);
  // Noted before sending, so that the delivery made on connection cannot satisfy the wait.
  const size_t mark = sin.got.size();
  a.SendStaticClientDataToServer();
  ASSERT_GE(sin.WaitFor(ID_RECEIVED_STATIC_DATA, 5000, mark), 0);
  // Four bytes and not nine: the new data replaces "alpha" and is not appended to it.
  EXPECT_EQ(server->GetStaticClientData(a.GetPlayerID())->GetNumberOfBytesUsed(), 4u);
}

TEST_F(Loopback, StampArrivesInTheReceiversClockUnderASkewedSender) {
  auto server = Server();
  Inbox<RakServerInterface> sin(*server);
  RakClient client;
  // Set before Connect, so the connection is under the skew from its first message.
  client.SetClockSkewForTest(-5000);  // the client's machine runs five seconds behind
  ASSERT_TRUE(client.Connect("127.0.0.1", PortOf(*server), 0, 0, 1));
  Inbox<RakClient> cin(client);
  ASSERT_GE(cin.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED), 0);
  const uint32_t t = RakNet::GetTime();
  // The stamp layout: the id, four time bytes with the least significant first, then the message
  // proper, here the single byte 100.
  unsigned char m[6] = {ID_TIMESTAMP, uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24), 100};
  ASSERT_TRUE(client.Send(reinterpret_cast<char*>(m), 6, HIGH_PRIORITY, RELIABLE, 0));
  const int at = sin.WaitFor(ID_TIMESTAMP);
  ASSERT_GE(at, 0);
  const Bytes& d = sin.got[size_t(at)].data;
  ASSERT_EQ(d.size(), 6u);
  const uint32_t stamp = uint32_t(d[1]) | uint32_t(d[2]) << 8 | uint32_t(d[3]) << 16 | uint32_t(d[4]) << 24;
  // Signed, so a stamp slightly ahead of now gives a small negative age instead of a huge one. The
  // limits allow some error and delay, but an uncorrected skew of 5000 ms would miss them in
  // either direction.
  const int32_t age = static_cast<int32_t>(RakNet::GetTime() - stamp);
  EXPECT_GE(age, -50);
  EXPECT_LT(age, 1000);
  EXPECT_EQ(d[5], 100);
}

TEST_F(Loopback, UnconnectedPingGetsTheOfflineResponseUnlessFullAndAsked) {
  auto server = Server(1);
  server->SetOfflinePingResponse("harbour", 7);
  Inbox<RakServerInterface> sin(*server);
  RakClient pinger;
  Inbox<RakClient> pin(pinger);
  pinger.PingServer("127.0.0.1", PortOf(*server), 0, true);
  const int pong = pin.WaitFor(ID_PONG);
  ASSERT_GE(pong, 0);
  const Bytes& d = pin.got[size_t(pong)].data;
  // One id byte, four time bytes and the seven letters of the response, which therefore starts at
  // offset 5.
  ASSERT_EQ(d.size(), 12u);
  EXPECT_EQ(std::string(d.begin() + 5, d.end()), "harbour");
  const uint32_t t = uint32_t(d[1]) | uint32_t(d[2]) << 8 | uint32_t(d[3]) << 16 | uint32_t(d[4]) << 24;
  // Unsigned, so a stamp ahead of now would wrap to a huge value and fail too.
  EXPECT_LT(RakNet::GetTime() - t, 1000u);
  EXPECT_EQ(pin.got[size_t(pong)].from.port, PortOf(*server));

  auto only = Connected(*server, sin);  // now full
  // Asks for an answer only if there is a free place, so the full server must stay silent.
  pinger.PingServer("127.0.0.1", PortOf(*server), 0, true);
  server->SetOfflinePingResponse(nullptr, 0);
  pinger.PingServer("127.0.0.1", PortOf(*server), 0, false);
  // The search starts behind the first pong, which would otherwise be found again.
  const int second = pin.WaitFor(ID_PONG, 5000, size_t(pong) + 1);
  ASSERT_GE(second, 0);
  // Just the id and the time, since the response was cleared before this ping.
  EXPECT_EQ(pin.got[size_t(second)].data.size(), 5u);  // the unasked ping: no response now
  // Of the two pings one was answered; a short wait shows that no second pong follows.
  EXPECT_EQ(pin.WaitFor(ID_PONG, 200, size_t(second) + 1), -1);
}

TEST_F(Loopback, HostileDatagramsAndMessagesCrashNothingAndTheConnectionGoesOn) {
  auto server = Server();
  Inbox<RakServerInterface> sin(*server);
  auto client = Connected(*server, sin);
  Inbox<RakClient> cin(*client);
  ASSERT_EQ(enet_initialize(), 0);
  // Raw datagrams at the server's socket.
  ENetSocket raw = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  ENetAddress to;
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = PortOf(*server);
  std::vector<Bytes> garbage = {{}, {0x7F}, {0x7F, 0xFF, 'R', 'K', 'N'}, {0x7F, 0xFF, 'R', 'K', 'N', 'I', 1, 2},
                                {0x7F, 0xFF, 'R', 'K', 'N', 'Z', 1, 2, 3, 4, 5}, {0x00, 0x00, 0x01}};
  Bytes big(2000);
  // A repeating pattern cut to bytes: 0, 37, 74 and so on, with 7 * 37 = 259 stored as 3.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 37);
  garbage.push_back(big);
  for (const Bytes& g : garbage) {
    ENetBuffer b;
    // ENetBuffer takes a pointer to non-const, though sending only reads the bytes.
    b.data = const_cast<unsigned char*>(g.data());
    b.dataLength = g.size();
    enet_socket_send(raw, &to, &b, 1);
  }
  enet_socket_destroy(raw);
  // A raw ENet peer with short and unknown internal messages.
  ENetHost* rogue = enet_host_create(nullptr, 1, 3, 0, 0);
  ASSERT_NE(rogue, nullptr);
  // Opens three channels, because the messages below go out on channel 2.
  ENetPeer* peer = enet_host_connect(rogue, &to, 3, 0);
  ENetEvent e;
  bool up = false;
  // Services the rogue host, dropping what the server sends it.
  auto service = [&](int ms) {
    const int n = enet_host_service(rogue, &e, ms);
    // A received packet belongs to whoever serviced the host, so it is destroyed here or it would
    // leak.
    if (n > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    return n > 0 ? e.type : ENET_EVENT_TYPE_NONE;
  };
  // Waits at most 200 times 10 ms, about two seconds; events other than the connect are passed
  // over.
  for (int i = 0; i < 200 && !up; ++i) up = service(10) == ENET_EVENT_TYPE_CONNECT;
  ASSERT_TRUE(up);
  // 'A' lacks the 12 bytes that ParseInternal demands, while a lone 'S' is well formed and means
  // empty data.
  for (const Bytes& m : std::vector<Bytes>{{'A'}, {'Q', 1}, {'S'}, {'C', 1}, {'?', 1, 2}, {'P', 1, 2, 3}}) {
    ENetPacket* p = enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE);
    // Once queued, the packet belongs to ENet and must not be destroyed here.
    enet_peer_send(peer, 2, p);
  }
  enet_host_flush(rogue);
  // Gives the messages time to be delivered before the reset, which drops the peer without telling
  // the server.
  for (int i = 0; i < 20; ++i) service(5);
  enet_peer_reset(peer);
  enet_host_destroy(rogue);
  enet_deinitialize();

  // One byte more than 1048576, which both ends must refuse; a length of 0 is refused as well.
  std::vector<char> tooBig((1u << 20) + 1, 100);
  EXPECT_FALSE(client->Send(tooBig.data(), static_cast<int>(tooBig.size()), HIGH_PRIORITY, RELIABLE, 0));
  EXPECT_FALSE(client->Send(tooBig.data(), 0, HIGH_PRIORITY, RELIABLE, 0));
  EXPECT_FALSE(server->Send(tooBig.data(), static_cast<int>(tooBig.size()), HIGH_PRIORITY, RELIABLE, 0,
                            UNASSIGNED_PLAYER_ID, true));
  const char ok[] = {char(120)};
  ASSERT_TRUE(client->Send(ok, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0));
  // The client that was connected before all this must still get a message through.
  EXPECT_GE(sin.WaitFor(120), 0);
  EXPECT_TRUE(client->IsConnected());
  EXPECT_TRUE(server->IsActive());
}

TEST(RakNetWire, ParsersCheckEveryLength) {
  RakNet::Wire::InternalMessage m;
  // Pairs at the edge of a rule: 'A' passes with 13 bytes and fails with 12, and 'R' passes with a
  // reason ParseInternal knows and fails with another.
  const struct {
    Bytes bytes;
    bool ok;
  } internal[] = {{{}, false},
                  {{'A', 0, 0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4}, true},
                  {{'A', 0, 0, 1, 2, 3, 4, 5, 6, 1, 2, 3}, false},
                  {{'R', 19}, true},
                  {{'R', 16}, false},
                  {{'S'}, true},
                  {{'C', 0, 0, 1, 2, 3, 4, 5}, false},
                  {{'N', 0, 0, 1, 2, 3, 4, 5, 6}, true},
                  {{'Q', 1, 2, 3, 4, 5, 6, 7}, false},
                  {{'x'}, false}};
  for (const auto& c : internal)
    EXPECT_EQ(RakNet::Wire::ParseInternal(c.bytes.data(), c.bytes.size(), m), c.ok) << c.bytes.size();
  RakNet::Wire::OfflineMessage o;
  const Bytes ping = RakNet::Wire::MakePing(7, true);
  ASSERT_TRUE(RakNet::Wire::ParseOffline(ping.data(), ping.size(), o));
  EXPECT_TRUE(o.onlyIfFree);
  EXPECT_EQ(o.time, 7u);
  // Without its last byte the ping has no flag, so rest is 0 where exactly 1 is required.
  EXPECT_FALSE(RakNet::Wire::ParseOffline(ping.data(), ping.size() - 1, o));
  const Bytes big(3000, 'x');
  // The 3000 bytes do not fit, so the pong is cut to exactly the largest datagram.
  EXPECT_EQ(RakNet::Wire::MakePong(1, big.data(), big.size()).size(), RakNet::Wire::kMaxDatagram);
}

}  // namespace
