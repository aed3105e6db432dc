// The client command: nothing without an engine, the checked numbers of Connect and Send, the
// static data layout with its refusals, and the player-id modes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "NetRoad.h"
#include "RakClient.h"

namespace {

using nettest::Address;
using nettest::NetRoad;

// Stands for a number that compares with nothing; the Send cases use it for both priority and
// reliability.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The result starts at -5, a value none of these modes is expected to give, so finding it again
// shows that the call wrote nothing. Creating the caller channel is not enough, since the second
// call still leaves -5 in place.
TEST(CallerNetOrder, NothingRunsWithoutAnInitialisedEngine) {
  NetRoad s;
  auto* id = s.Tag(Address("10.0.0.7", 1));
  auto* result = s.Value(-5);
  auto* same = s.Client("Is PlayerID The Same As", {id, id, result});
  same->CallChannel();
  EXPECT_EQ(result->GetFloat(), -5);
  s.Make<Daz_CallerNet>(Daz_CallerNet::TypeGuid());  // present, not yet called
  same->CallChannel();
  EXPECT_EQ(result->GetFloat(), -5);
  auto* own = s.Client("Get PlayerID [own]");
  own->CallChannel();
  EXPECT_EQ(own->GetFloat(), 0);
  EXPECT_EQ(own->CCI_GetModes(), 24u);  // behind "Undefined"
}

TEST(CallerNetOrder, PlayerIdModesAndOwnAddress) {
  NetRoad s;
  s.Caller();
  auto* result = s.Value(-5);
  // A tag without an address answers 1, while a missing tag answers -1, so a caller can tell
  // "unassigned" from "nothing linked".
  s.Client("Is PlayerID UNASSIGNED", {s.Tag(), result})->CallChannel();
  EXPECT_EQ(result->GetFloat(), 1);
  s.Client("Is PlayerID UNASSIGNED", {nullptr, result})->CallChannel();
  EXPECT_EQ(result->GetFloat(), -1);
  auto* ip = s.Text("");
  s.Client("PlayerID To Dotted IP", {s.Tag(Address("10.0.0.7", 60000)), ip})->CallChannel();
  EXPECT_STREQ(ip->GetString(), "10.0.0.7");
  auto* missing = s.Client("Get PlayerID [own]");
  // The messages are cleared first so that the one checked below must come from this call. With
  // the engine running, the missing tag link gives 105; without it the same mode gave 0.
  globalEngine->ClearDebugMessages();
  missing->CallChannel();
  EXPECT_EQ(missing->GetFloat(), 105);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "NoPlayerIDChildLink");
}

TEST(CallerNetOrder, StaticDataLayoutAndRefusals) {
  NetRoad s;
  s.Caller();
  RakClient* client = s.caller->GetClient();
  auto* set = s.Client("Static Server Data [set]");
  // Both children sit on link 0, at positions 0 and 1, and their order there is the order of the
  // fields in the block.
  set->SetChild(s.Value(1.5f), 0, 0);
  set->SetChild(s.Text("ab"), 0, 1);
  set->CallChannel();
  EXPECT_EQ(set->GetFloat(), 0);
  RakNet::BitStream* block = client->GetStaticServerData();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->GetNumberOfBytesUsed(), 11u);
  // The first four bytes are 1.5f, the next four the whole number 3 (two letters and the NUL),
  // then come the letters and the NUL: 4 + 4 + 3 = 11. Unlike a packet's text field, the length
  // here is an integer and not a float.
  EXPECT_EQ(std::memcmp(block->GetData(), "\x00\x00\xC0\x3F\x03\x00\x00\x00\x61\x62\x00", 11), 0);
  auto* v = s.Value(0);
  auto* t = s.Text("");
  auto* get = s.Client("Static Server Data [get]");
  get->SetChild(v, 0, 0);
  get->SetChild(t, 0, 1);
  get->CallChannel();
  EXPECT_EQ(get->GetFloat(), 0);
  EXPECT_EQ(v->GetFloat(), 1.5f);
  EXPECT_STREQ(t->GetString(), "ab");

  auto* none = s.Client("Static Server Data [set]");
  // A tag adds no bytes to the block, so a set with nothing else linked ends with 1 and a message.
  none->SetChild(s.Tag(), 0, 0);
  globalEngine->ClearDebugMessages();
  none->CallChannel();
  EXPECT_EQ(none->GetFloat(), 1);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "NoStaticDataToSet");
  auto* noText = s.Client("Static Client Data [set]", {s.Tag()});
  // The text channel was never given a string, and a placeholder is stored for it: 4 bytes of
  // length, three characters and the NUL make 8.
  noText->SetChild(s.Make(HostTypes::Text), 1, 0);
  noText->CallChannel();
  ASSERT_NE(client->GetStaticClientData(UNASSIGNED_PLAYER_ID), nullptr);
  EXPECT_EQ(client->GetStaticClientData(UNASSIGNED_PLAYER_ID)->GetNumberOfBytesUsed(), 8u);  // "###"

  // Lengths in blocks handed to the library: zero, negative, beyond the block.
  const struct {
    int32_t length;
    const char* message;
  } lengths[] = {{0, "Link[01].Text.ZeroLengthInBitStream.Aborting..."},
                 {-4, "Link[01].Text.LengthOutOfRange.Aborting..."},
                 {0x7FFFFFFF, "Link[01].Text.LengthOutOfRange.Aborting..."}};
  for (const auto& c : lengths) {
    // The block starts with 2.5f, followed by the length under test and four bytes of text, so the
    // length is the one part that is wrong.
    unsigned char bytes[12] = {0, 0, 0x20, 0x40};
    std::memcpy(bytes + 4, &c.length, 4);
    std::memcpy(bytes + 8, "abc", 4);
    client->SetStaticServerData(reinterpret_cast<char*>(bytes), 12);
    t->SetString("kept");
    globalEngine->ClearDebugMessages();
    get->CallChannel();
    EXPECT_EQ(get->GetFloat(), 1) << c.length;
    // The value in front of the bad text has already been delivered when the read stops, so a
    // failing get can leave some children updated and others not.
    EXPECT_EQ(v->GetFloat(), 2.5f);
    EXPECT_STREQ(t->GetString(), "kept");
    EXPECT_EQ(globalEngine->LastDebugMessage(1), c.message);
  }
  // A block of no bytes and a null block are told apart by their messages.
  client->SetStaticServerData("", 0);
  get->CallChannel();
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "StaticDataTooShort.ProbablyNotSet");
  client->SetStaticServerData(nullptr, 0);
  get->CallChannel();
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "NoStaticDataFound");
}

TEST(CallerNetOrder, ConnectAndSendUseCheckedNumbers) {
  NetRoad s;
  const unsigned short port = s.Connect();
  RakClient* client = s.caller->GetClient();
  // Connected: a second Connect writes nothing.
  auto* ok = s.Value(-1);
  // The result channel holds -1 beforehand, and a processed attempt that fails would set it to 0,
  // as the port checks further down show.
  s.Client("Connect", {s.Text("127.0.0.1"), s.Value(port), nullptr, s.Value(1), ok})->CallChannel();
  EXPECT_EQ(ok->GetFloat(), -1);

  auto* packet = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  auto* send = s.Client("Send", {packet, s.Value(0), s.Value(0)});
  send->CallChannel();  // an empty packet sends nothing
  EXPECT_EQ(client->GetStatistics()->messagesSent[HIGH_PRIORITY], 0u);
  packet->Write(s.Value(1));
  // p and r are the counters expected to grow. The numbers lose their fraction and are then held
  // to 1..3 for priority and 0..4 for reliability: 2.9 gives 2, while 7 and 9 give the upper ends
  // 3 and 4. 0.5, -2 and NaN end at the lower ends.
  const struct {
    float priority, reliability;
    int p, r;
  } cases[] = {{0.5f, -2, 1, 0}, {7, 9, 3, 4}, {kNaN, kNaN, 1, 0}, {2.9f, 2.9f, 2, 2}};
  for (const auto& c : cases) {
    // Taken as a copy, because the pointer may lead to counters that the send itself changes; the
    // differences below then count this one message.
    const RakNetStatistics before = *client->GetStatistics();
    static_cast<Daz_FloatChannel*>(send->GetChild(1))->SetFloat(c.priority);
    static_cast<Daz_FloatChannel*>(send->GetChild(2))->SetFloat(c.reliability);
    send->CallChannel();
    const RakNetStatistics& after = *client->GetStatistics();
    EXPECT_EQ(after.messagesSent[c.p] - before.messagesSent[c.p], 1u) << c.priority;
    EXPECT_EQ(after.messagesSentPerReliability[c.r] - before.messagesSentPerReliability[c.r], 1u) << c.reliability;
  }
  auto* stats = s.Text("");
  s.Client("Get Statistics", {stats})->CallChannel();
  ASSERT_NE(stats->GetString(), nullptr);
  // Searching backwards from position 0 can match just at the start, so this checks how the text
  // begins.
  EXPECT_EQ(std::string(stats->GetString()).rfind("Bytes sent:", 0), 0u);

  // Disconnected: ports out of range make the attempt invalid instead of wrapping.
  s.Client("Disconnect", {s.Value(200)})->CallChannel();
  EXPECT_FALSE(client->IsConnected());
  // Cut to 16 bits, 70000 would become the valid port 4464 and the attempt would go to the wrong
  // place.
  s.Client("Connect", {s.Text("127.0.0.1"), s.Value(70000), nullptr, s.Value(1), ok})->CallChannel();
  EXPECT_EQ(ok->GetFloat(), 0);
  // Here the server port is good and the next link, with -1, is what makes the attempt invalid;
  // cut to 16 bits it would be 65535.
  s.Client("Connect", {s.Text("127.0.0.1"), s.Value(port), s.Value(-1), s.Value(1), ok})->CallChannel();
  EXPECT_EQ(ok->GetFloat(), 0);
  auto* own = s.Tag();
  s.Client("Get PlayerID [own]", {own})->CallChannel();
  EXPECT_TRUE(own->GetPlayerID() == client->GetInternalID());  // not connected: the local socket
}

}  // namespace
