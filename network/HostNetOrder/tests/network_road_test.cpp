// The network road through the loaded plug-ins on 127.0.0.1: commands start, connect, send,
// ping and leave; the handlers' triggers show what arrived; hostile datagrams fire nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "Daz_BespokeDatagramSink.h"
#include "Daz_DatagramOrder.h"
#include "Daz_DatagramSink.h"
#include "Daz_WireClock.h"
#include "NetRoad.h"
#include "RakClient.h"

namespace {

using nettest::CallProbe;
using nettest::NetRoad;

// A handler pair (generic, custom) on an engine, with a probe on every trigger.
struct Handlers {
  Handlers(NetRoad& s, R3o_Channel* engine) {
    generic = s.Make<Daz_DatagramSink>(Daz_DatagramSink::TypeGuid());
    custom = s.Make<Daz_BespokeDatagramSink>(Daz_BespokeDatagramSink::TypeGuid());
    payload = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
    from = s.Tag();
    age = s.Value(-1);
    for (Daz_DatagramSink* h : {static_cast<Daz_DatagramSink*>(generic), static_cast<Daz_DatagramSink*>(custom)}) {
      h->SetChild(from, 0);
      h->SetChild(payload, 2);
      h->SetChild(age, 3);
    }
    for (int id = 16; id <= 33; ++id) {
      library[id - 16] = s.Probe();
      generic->SetChild(library[id - 16], id - 12);
    }
    for (int p = 0; p < 8; ++p) {
      user[p] = s.Probe();
      custom->SetChild(user[p], 4, p);
    }
    engine->SetChild(generic, 0, 0);
    engine->SetChild(custom, 0, 1);
  }
  int Library(int id) const { return static_cast<int>(library[id - 16]->GetFloat()); }
  int User(int position) const { return static_cast<int>(user[position]->GetFloat()); }
  int All() const {
    int n = 0;
    for (CallProbe* p : library) n += static_cast<int>(p->GetFloat());
    for (CallProbe* p : user) n += static_cast<int>(p->GetFloat());
    return n;
  }

  Daz_DatagramSink* generic;
  Daz_BespokeDatagramSink* custom;
  Daz_Datagram* payload;
  Daz_ParticipantTag* from;
  Daz_FloatChannel* age;
  CallProbe* library[18];
  CallProbe* user[8];
};

TEST(NetworkRoad, CommandsHandlersAndEnginesTogether) {
  NetRoad s;
  Handlers atServer(s, s.Host()), atClient(s, s.Caller());
  // The server answers what arrives at position 5: it reads the packet back.
  auto* text = s.Text("");
  auto* read = s.Make<Daz_DatagramOrder>(Daz_DatagramOrder::TypeGuid());
  read->CCI_SetMode("read data from the packet");
  read->SetChild(atServer.payload, 0);
  read->SetChild(text, 1, 0);
  atServer.custom->SetChild(read, 4, 5);

  // Static data both ways, set before the connection.
  auto* clientData = s.Client("Static Client Data [set]", {s.Tag()});
  clientData->SetChild(s.Text("from client"), 1, 0);
  clientData->CallChannel();
  auto* serverData = s.Server("Static Server Data [set]", {s.Value(0)});
  serverData->SetChild(s.Value(42), 1, 0);
  serverData->CallChannel();

  const unsigned short port = s.Connect();
  ASSERT_TRUE(s.Pump([&] { return atClient.Library(16) == 1 && atServer.Library(18) == 1; }));
  ASSERT_TRUE(s.Pump([&] { return atClient.Library(28) == 1 && atServer.Library(28) == 1; }));
  auto* got = s.Value(0);
  auto* getServerData = s.Client("Static Server Data [get]");
  getServerData->SetChild(got, 0, 0);
  getServerData->CallChannel();
  EXPECT_EQ(got->GetFloat(), 42);
  auto* gotText = s.Text("");
  auto* getClientData = s.Server("Static Client Data [get]", {s.Value(0), atServer.from});
  getClientData->SetChild(gotText, 2, 0);
  getClientData->CallChannel();
  EXPECT_STREQ(gotText->GetString(), "from client");

  // A stamped user packet, written by the packet command, read back by the server's handler.
  auto* packet = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  auto* write = s.Make<Daz_DatagramOrder>(Daz_DatagramOrder::TypeGuid());
  write->CCI_SetMode("write data into the packet");
  write->SetChild(packet, 0);
  write->SetChild(s.Make(Daz_WireClock::TypeGuid()), 1, 0);
  write->SetChild(s.Value(5), 1, 1);
  write->SetChild(s.Text("hello harbour"), 1, 2);
  write->CallChannel();
  s.Client("Send", {packet, s.Value(1), s.Value(3)})->CallChannel();
  ASSERT_TRUE(s.Pump([&] { return text->GetString() && std::strlen(text->GetString()) > 0; }));
  EXPECT_STREQ(text->GetString(), "hello harbour");
  EXPECT_GE(atServer.age->GetFloat(), 0);
  EXPECT_LT(atServer.age->GetFloat(), 1000);
  EXPECT_EQ(atServer.Library(26), 1);  // the generic handler's time-stamp trigger, once

  // A broadcast answer reaches the client.
  auto* answer = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  answer->Write(s.Value(2));
  s.Server("Send", {s.Value(0), answer, s.Value(2), s.Tag(), s.Value(1), s.Value(3)})->CallChannel();
  ASSERT_TRUE(s.Pump([&] { return atClient.User(2) == 1; }));

  // Ping and pong with the offline response.
  auto* response = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  response->Write(s.Value(0));
  s.Server("Set Offline Ping Reponse", {s.Value(0), response})->CallChannel();
  s.Client("Ping Unconnected System", {s.Text("127.0.0.1"), s.Value(port), s.Value(0)})->CallChannel();
  ASSERT_TRUE(s.Pump([&] { return atClient.Library(27) == 1; }));
  EXPECT_EQ(atClient.payload->BitStream().GetNumberOfBytesUsed(), 5u + 2);
  EXPECT_EQ(atClient.payload->BitStream().GetReadOffset(), 40u);

  // Hostile datagrams at the server fire nothing.
  const int before = atServer.All();
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const unsigned char garbage[][8] = {{0}, {0x7F, 0xFF, 'R', 'K', 'N', 'I'}, {0x80, 1, 2, 3, 4, 5, 6, 7}};
  for (const auto& g : garbage)
    sendto(fd, g, sizeof(g), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(fd);
  // A message of the client after them shows the server went through them.
  auto* marker = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  marker->Write(s.Value(7));
  s.Client("Send", {marker, s.Value(1), s.Value(3)})->CallChannel();
  ASSERT_TRUE(s.Pump([&] { return atServer.User(7) == 1; }));
  EXPECT_EQ(atServer.All(), before + 1);

  // The client leaves: the server hears it.
  s.Client("Disconnect", {s.Value(300)})->CallChannel();
  ASSERT_TRUE(s.Pump([&] { return atServer.Library(20) == 1; }));

  // Connected again, the server dies without a word: the client loses the connection.
  s.Client("Set Timeout Time", {s.Value(600)})->CallChannel();
  auto* ok = s.Value(-1);
  s.Client("Connect", {s.Text("127.0.0.1"), s.Value(port), nullptr, s.Value(1), ok})->CallChannel();
  EXPECT_EQ(ok->GetFloat(), 1);
  ASSERT_TRUE(s.Pump([&] { return atClient.Library(16) == 2; }));
  s.host->GetServer(0)->DieSilentlyForTest();
  ASSERT_TRUE(s.Pump([&] { return atClient.Library(21) == 1; }, {}, 10000));
}

}  // namespace
