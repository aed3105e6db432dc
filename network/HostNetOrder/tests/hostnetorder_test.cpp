// The server command: modes that need no engine, server indexes, the checked numbers, the
// static data layout and its hostile lengths, and the server calls on loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "NetRoad.h"
#include "RakClient.h"

namespace {

using nettest::Address;
using nettest::NetRoad;

// Drives the server command the way a scene does: a test builds a NetRoad, makes a command by its
// mode name with links filled by position, calls it, then reads the linked result channels or the
// engine's servers directly. Results are often seeded with a value such as -5 or -7, so a link
// left untouched can be told from one that was written. The engine exists only after Host() or
// Connect(), and s.host is null before that. The early tests stay off the network, the start test
// opens a loopback port, and the last one exchanges packets with two clients.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HostNetOrder, ModesAndLinksAsNamed) {
  NetRoad s;
  auto* order = s.Make<Daz_HostNetOrder>(Daz_HostNetOrder::TypeGuid());
  EXPECT_EQ(order->CCI_GetModes(), 36u);  // behind "Undefined"
  EXPECT_STREQ(order->GetModeDesc(36), "Set Offline Ping Reponse");
  ASSERT_EQ(order->CCI_SetMode("Start"), 0);
  EXPECT_STREQ(order->GetChannelName(), "HNO_Start");
  EXPECT_STREQ(order->GetChildCreateType(2)->linkName, "thread sleep [miliseconds]");
  ASSERT_EQ(order->CCI_SetMode("Send"), 0);
  EXPECT_STREQ(order->GetChildCreateType(3)->acceptedType.name, "ParticipantTag");
  EXPECT_STREQ(order->GetChildCreateType(1)->acceptedType.name, "Datagram");
  // The player takes link 1 here, which pushes the data list to link 2; the server's own static
  // data has its list at link 1.
  ASSERT_EQ(order->CCI_SetMode("Static Client Data [get]"), 0);
  EXPECT_STREQ(order->GetChildCreateType(2)->acceptedType.name, "supported types");
  EXPECT_EQ(order->GetChildCreateType(2)->createIndex, -1);
}

TEST(HostNetOrder, PlayerIdModesAnswerWithoutAnEngineOtherModesDoNothing) {
  NetRoad s;
  auto* result = s.Value(-5);
  auto* a = s.Tag(Address("10.0.0.7", 60000));
  auto* b = s.Tag(Address("10.0.0.7", 60000));
  s.Server("Is PlayerID The Same As", {a, b, result})->CallChannel();
  EXPECT_EQ(result->GetFloat(), 1);
  // With one tag missing the result is still written: -1 replaces the 1 from the comparison
  // before.
  s.Server("Is PlayerID The Same As", {a, nullptr, result})->CallChannel();
  EXPECT_EQ(result->GetFloat(), -1);
  s.Server("Is PlayerID UNASSIGNED", {s.Tag(), result})->CallChannel();
  EXPECT_EQ(result->GetFloat(), 1);
  auto* target = s.Tag();
  s.Server("Set PlayerID", {a, target})->CallChannel();
  EXPECT_TRUE(target->GetPlayerID() == a->GetPlayerID());
  auto* count = s.Value(-5);
  s.Server("Get Number Of Servers", {count})->CallChannel();
  EXPECT_EQ(count->GetFloat(), -5);  // no engine
}

TEST(HostNetOrder, ServerIndexesAddAndDottedAddress) {
  NetRoad s;
  s.Host();
  auto* added = s.Value(0);
  s.Server("Add Server", {added})->CallChannel();
  // The engine begins with server 0, so the two additions answer with the new indexes 1 and 2 and
  // leave three servers.
  EXPECT_EQ(added->GetFloat(), 1);
  s.Server("Add Server", {added})->CallChannel();
  EXPECT_EQ(added->GetFloat(), 2);
  ASSERT_EQ(s.host->GetServers(), 3);
  // Different limits on servers 2 and 0 show which server an index really reached.
  s.host->GetServer(2)->SetAllowedPlayers(29);
  s.host->GetServer(0)->SetAllowedPlayers(20);
  const struct {
    float index;
    float expected;
  } cases[] = {{2.9f, 29}, {-0.5f, 20}, {3, -1}, {kNaN, -1}, {-1, -1}};
  // A fractional index is cut toward zero: 2.9 reaches server 2 and reads 29, -0.5 reaches server
  // 0 and reads 20. Index 3 is one past the last server, and like -1 and NaN it names none, so the
  // result reads -1.
  for (const auto& c : cases) {
    auto* allowed = s.Value(-1);
    s.Server("Get Allowed Players", {s.Value(c.index), allowed})->CallChannel();
    EXPECT_EQ(allowed->GetFloat(), c.expected) << c.index;
  }
  auto* ip = s.Text("");
  s.Server("PlayerID To Dotted IP", {s.Tag(Address("10.0.0.7", 60000)), ip})->CallChannel();
  EXPECT_STREQ(ip->GetString(), "10.0.0.7:60000");
  auto* players = s.Value(7);
  s.Server("Set Allowed Players", {s.Value(0), s.Value(65536)})->CallChannel();
  s.Server("Get Allowed Players", {s.Value(0), players})->CallChannel();
  EXPECT_EQ(players->GetFloat(), 20);  // 65536 refused rather than wrapped to 0
  // Removing server 1 moves the later ones down, so the limit of 29 set on server 2 is now found
  // at index 1. Indexes held by a scene go stale after a removal.
  s.Server("Remove Server", {s.Value(1)})->CallChannel();
  EXPECT_EQ(s.host->GetServers(), 2);
  EXPECT_EQ(s.host->GetServer(1)->GetAllowedPlayers(), 29);
}

TEST(HostNetOrder, StartRefusesBadInputs) {
  NetRoad s;
  s.Host();
  const unsigned short port = nettest::FreeLoopbackPort();
  const struct {
    float allowed, sleep, port;
  } refused[] = {{8, 1, 0}, {0, 1, float(port)}, {8, -1, float(port)}, {8, 1, 70000}, {70000, 1, float(port)},
                 {kNaN, 1, float(port)}, {8, 1, kNaN}};
  RakServerInterface* server = s.host->GetServer(0);
  // The refusals share one server: zero players or port, a negative sleep, numbers above 65535 and
  // NaN must leave it inactive. The valid start below then also shows that the refusals did not
  // spoil it.
  for (const auto& c : refused) {
    s.Server("Start", {s.Value(0), s.Value(c.allowed), s.Value(c.sleep), s.Value(c.port)})->CallChannel();
    EXPECT_FALSE(server->IsActive()) << c.allowed << " " << c.sleep << " " << c.port;
  }
  s.Server("Start", {s.Value(0), s.Value(8), s.Value(1), nullptr})->CallChannel();
  EXPECT_FALSE(server->IsActive());
  // The player limit is cut to a whole number, 8.7 becoming 8.
  s.Server("Start", {s.Value(0), s.Value(8.7f), s.Value(1), s.Value(float(port))})->CallChannel();
  EXPECT_TRUE(server->IsActive());
  EXPECT_EQ(server->GetAllowedPlayers(), 8);
  EXPECT_EQ(server->GetInternalID().port, port);
  auto* active = s.Value(-1);
  s.Server("Is Server Active?", {s.Value(0), active})->CallChannel();
  EXPECT_EQ(active->GetFloat(), 1);
}

TEST(HostNetOrder, StaticDataLayoutAndHostileLengths) {
  NetRoad s;
  s.Host();
  RakServerInterface* server = s.host->GetServer(0);
  auto* value = s.Value(1.5f);
  auto* noText = s.Make<Daz_StringChannel>(HostTypes::Text);
  auto* set = s.Server("Static Server Data [set]", {s.Value(0)});
  set->SetChild(value, 1, 0);
  set->SetChild(noText, 1, 1);
  set->CallChannel();
  RakNet::BitStream* block = server->GetStaticServerData();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->GetNumberOfBytesUsed(), 8u);  // the value, then length 0 and no bytes
  // 1.5 is 0x3FC00000, stored low byte first as 00 00 C0 3F. The text channel without a string
  // adds just its four-byte length of 0.
  EXPECT_EQ(std::memcmp(block->GetData(), "\x00\x00\xC0\x3F\x00\x00\x00\x00", 8), 0);

  // Plants raw bytes as the server's static data and reads them through a new command, so no links
  // remain from an earlier call. The outcome is the command's own value, 0 for a complete read.
  auto read = [&](const std::vector<unsigned char>& bytes, std::vector<R3o_Channel*> list) {
    server->SetStaticServerData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    auto* get = s.Server("Static Server Data [get]", {s.Value(0)});
    for (size_t i = 0; i < list.size(); ++i) get->SetChild(list[i], 1, static_cast<int>(i));
    get->CallChannel();
    return get->GetFloat();
  };
  auto* v = s.Value(0);
  auto* t = s.Text("kept");
  auto* after = s.Value(-7);
  EXPECT_EQ(read({0, 0, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0x20, 0x40}, {v, t, after}), 0);
  EXPECT_EQ(v->GetFloat(), 1.5f);
  EXPECT_STREQ(t->GetString(), "kept");  // length 0 leaves it, the reading goes on
  EXPECT_EQ(after->GetFloat(), 2.5f);
  // Negative and oversized lengths leave the child; a length beyond the block ends the reading.
  const struct {
    int32_t length;
    float after;
  } lengths[] = {{-3, 2.5f}, {1000001, 2.5f}, {50, -7}};
  // After the length come only the four bytes of 2.5. With -3 or 1000001 the text is skipped and
  // those bytes are read as the next value; with 50 the reading stops and the seed -7 stays. Since
  // 1000001 also exceeds the block yet does not stop it, the length limit has to be tested before
  // the bytes left.
  for (const auto& c : lengths) {
    std::vector<unsigned char> bytes(4);
    std::memcpy(bytes.data(), &c.length, 4);
    for (unsigned char b : {0, 0, 0x20, 0x40}) bytes.push_back(b);
    t->SetString("kept");
    after->SetFloat(-7);
    read(bytes, {t, after});
    EXPECT_STREQ(t->GetString(), "kept") << c.length;
    EXPECT_EQ(after->GetFloat(), c.after) << c.length;
  }
  // No data at all: the markers.
  RakServerInterface* fresh = nullptr;
  s.host->AddNewServer();
  fresh = s.host->GetServer(1);
  ASSERT_EQ(fresh->GetStaticServerData(), nullptr);
  auto* get = s.Server("Static Server Data [get]", {s.Value(1)});
  get->SetChild(v, 1, 0);
  get->SetChild(t, 1, 1);
  get->CallChannel();
  EXPECT_EQ(v->GetFloat(), -1);
  EXPECT_STREQ(t->GetString(), "FAKEDATA");
  auto* client = s.Server("Static Client Data [get]", {s.Value(0), s.Tag()});
  client->CallChannel();
  EXPECT_EQ(client->GetFloat(), 1);  // not active, no player
}

TEST(HostNetOrder, KickBroadcastAndOfflineResponseOnLoopback) {
  NetRoad s;
  const unsigned short port = s.Connect();
  RakServerInterface* server = s.host->GetServer(0);
  RakClient second;
  // This client lives outside the engine, so Pump never reads its packets and drain has to.
  ASSERT_TRUE(second.Connect("127.0.0.1", port, 0, 0, 1));
  ASSERT_TRUE(s.Pump([&] { return server->GetConnectedPlayers() == 2; }));
  auto* firstId = s.Tag();
  s.Client("Get PlayerID [own]", {firstId})->CallChannel();

  // Broadcast 0 reaches only the destination, 1 every other client.
  auto* packet = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  packet->Write(s.Value(7));
  // The engine hands the first client's packets to a custom handler; the second is read here.
  auto* sink = s.Make(MakeGuid("E29F1A95-D459-479C-8C64-DEC43E304752"));
  nettest::CallProbe* seven = s.Probe();
  // Value 7 written first becomes message id 107, which the handler passes to position 7 of its
  // link 4. The probe there counts the arrivals.
  sink->SetChild(seven, 4, 7);
  s.caller->SetChild(sink, 0, 0);
  int secondGot = 0;
  auto firstGot = [&] { return static_cast<int>(seven->GetFloat()); };
  auto drain = [&] {
    // Other messages, such as those about the connection, are taken out but not counted. A packet
    // goes back to the client that received it.
    while (Packet* p = second.Receive()) {
      secondGot += p->data[0] == 107;
      second.DeallocatePacket(p);
    }
  };
  auto send = [&](float broadcast) {
    s.Server("Send", {s.Value(0), packet, s.Value(1), firstId, s.Value(broadcast), s.Value(3)})->CallChannel();
  };
  send(0);
  ASSERT_TRUE(s.Pump([&] { drain(); return firstGot() == 1; }));
  send(1);
  ASSERT_TRUE(s.Pump([&] { drain(); return secondGot == 1; }));
  // With broadcast on, the given player is the one left out: the first client stays at 1 while the
  // second rises to 1.
  EXPECT_EQ(firstGot(), 1);
  EXPECT_EQ(secondGot, 1);

  // Kick: the unassigned address does nothing.
  s.Server("Kick", {s.Value(0), s.Tag()})->CallChannel();
  EXPECT_EQ(server->GetConnectedPlayers(), 2);
  s.Server("Kick", {s.Value(0), firstId})->CallChannel();
  // No frame is pumped after the kick, so the count must already have dropped when the call
  // returns.
  EXPECT_EQ(server->GetConnectedPlayers(), 1);

  // The offline response: the packet's bytes from its read offset, and a zero behind them.
  auto* response = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  response->Write(s.Value(1));
  response->Write(s.Text("ok"));
  s.Server("Set Offline Ping Reponse", {s.Value(0), response})->CallChannel();
  // Setting the response moves the datagram's read offset to its end.
  EXPECT_EQ(response->BitStream().GetReadOffset(), response->BitStream().GetNumberOfBitsUsed());
  RakClient pinger;
  pinger.PingServer("127.0.0.1", port, 0, false);
  Packet* pong = nullptr;
  ASSERT_TRUE(s.Pump([&] { return (pong = pinger.Receive()) != nullptr; })) << server->IsActive();
  // Five bytes precede the response, then come the datagram's eight and the closing zero, 14 in
  // total. That puts id 101, from value 1, at index 5 and the zero at index 13.
  ASSERT_EQ(pong->length, 5u + 8 + 1);
  EXPECT_EQ(pong->data[5], 101);
  EXPECT_EQ(pong->data[13], 0);
  pinger.DeallocatePacket(pong);
}

}  // namespace
