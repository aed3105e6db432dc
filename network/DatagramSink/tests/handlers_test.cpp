// The packet handlers: what each message id publishes and fires, in which order, and that
// nothing is read beyond a short packet or after its bytes are gone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Daz_BespokeDatagramSink.h"
#include "Daz_Datagram.h"
#include "Daz_DatagramSink.h"
#include "Daz_ParticipantTag.h"
#include "GetTime.h"
#include "NetTestScene.h"

namespace {

using nettest::CallProbe;

// A received packet whose bytes live in a buffer of exactly their size.
struct Received {
  // The added !size gives an empty packet one byte of storage, so its pointer is valid and only
  // its length says that nothing is there. Other packets get no spare byte, which lets a memory
  // checker notice a read past the end.
  explicit Received(std::vector<unsigned char> bytes) : data(new unsigned char[bytes.size() + !bytes.size()]) {
    if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
    packet.playerIndex = 7;
    packet.playerId = {0x0100007Fu, 4321};
    packet.length = static_cast<uint32_t>(bytes.size());
    packet.bitSize = packet.length * 8u;
    packet.data = data.get();
  }
  // Owns the bytes that packet.data points to, so the packet is usable only as long as this object
  // lives.
  std::unique_ptr<unsigned char[]> data;
  Packet packet;
};

// Puts the time behind the id with its low byte first, as the handler reads it: id 0x1A, time 250
// and rest {0x10} give 1A FA 00 00 00 10.
std::vector<unsigned char> Stamped(unsigned char id, uint32_t t, std::vector<unsigned char> rest = {}) {
  std::vector<unsigned char> b = {id, uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24)};
  for (unsigned char c : rest) b.push_back(c);
  return b;
}

struct HandlerTest : ::testing::Test {
  nettest::NetScene s;
  Daz_ParticipantTag* sender = s.Make<Daz_ParticipantTag>(Daz_ParticipantTag::TypeGuid());
  // The value and the age start at -1, which no packet here produces, so -1 later means that the
  // output was not written.
  Daz_FloatChannel* index = s.Value(-1);
  Daz_Datagram* payload = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());
  Daz_FloatChannel* age = s.Value(-1);
  std::vector<std::string> fired;

  // Both handlers get the same four output channels, so after two calls the outputs show the later
  // one.
  template <class Sink>
  Sink* MakeSink(const GUID& type) {
    auto* sink = s.Make<Sink>(type);
    sink->SetChild(sender, 0);
    sink->SetChild(index, 1);
    sink->SetChild(payload, 2);
    sink->SetChild(age, 3);
    return sink;
  }
  // A probe that notes its name and, when called, what the outputs held then.
  CallProbe* Probe(const std::string& name) {
    CallProbe* p = s.Probe();
    // The name is captured by copy because the probe is called long after this function has
    // returned. An entry such as "L4@8/-1" means probe L4, read offset 8 and age -1 at the moment
    // of the call.
    p->onCall = [this, name] {
      fired.push_back(name + "@" + std::to_string(payload->BitStream().GetReadOffset()) + "/" +
                      std::to_string(static_cast<int>(age->GetFloat())));
    };
    return p;
  }
  Daz_DatagramSink* Generic() {
    auto* sink = MakeSink<Daz_DatagramSink>(Daz_DatagramSink::TypeGuid());
    for (int link = Daz_DatagramSink::kFirstTrigger; link < sink->GetChildCount(); ++link)
      sink->SetChild(Probe("L" + std::to_string(link)), link);
    return sink;
  }
  Daz_BespokeDatagramSink* Custom() {
    auto* sink = MakeSink<Daz_BespokeDatagramSink>(Daz_BespokeDatagramSink::TypeGuid());
    // One probe for each user id from 100 to 255, which makes 156 positions; position p stands for
    // id 100 + p.
    for (int p = 0; p < 156; ++p) sink->SetChild(Probe("P" + std::to_string(p)), 4, p);
    return sink;
  }
  // Takes back the clock shift, which would otherwise carry over into later tests.
  void TearDown() override { RakNet::SetTimeShiftForTest(0); }
};

TEST_F(HandlerTest, LinksAsDeclared) {
  auto* generic = s.Make<Daz_DatagramSink>(Daz_DatagramSink::TypeGuid());
  // Four outputs and 18 triggers.
  ASSERT_EQ(generic->GetChildCount(), 22);
  EXPECT_STREQ(generic->GetChildCreateType(0)->linkName, "[out] ID");
  EXPECT_STREQ(generic->GetChildCreateType(3)->linkName, "[out] time difference [ms]");
  EXPECT_STREQ(generic->GetChildCreateType(4)->linkName, "TRIGGER_CONNECTION_REQUEST_ACCEPTED");
  EXPECT_STREQ(generic->GetChildCreateType(14)->linkName, "TRIGGER_TIMESTAMP");
  EXPECT_STREQ(generic->GetChildCreateType(21)->linkName, "TRIGGER_REMOTE_STATIC_DATA");
  EXPECT_STREQ(generic->GetChildCreateType(21)->acceptedType.name, "/0");
  EXPECT_EQ(generic->GetChildCreateType(21)->createIndex, 21);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(generic->GetChildCreateType(i)->argument, 0) << i;
  auto* custom = s.Make<Daz_BespokeDatagramSink>(Daz_BespokeDatagramSink::TypeGuid());
  EXPECT_STREQ(custom->GetChannelName(), "BespokeDatagramSink");
  // The custom handler has the same four outputs but one list link in place of the single
  // triggers.
  ASSERT_EQ(custom->GetChildCount(), 5);
  EXPECT_STREQ(custom->GetChildCreateType(4)->linkName, "CUSTOM_TRIGGER");
  EXPECT_STREQ(custom->GetChildCreateType(4)->acceptedType.name, "supported types");
  EXPECT_EQ(custom->GetChildCreateType(4)->createIndex, -1);
}

TEST_F(HandlerTest, LibraryMessagePublishesTheSenderAndFiresItsTrigger) {
  auto* sink = Generic();
  // Id 0x10 is 16, the lowest library id, and belongs to link 4. The two bytes behind it are
  // payload, so the packet has 24 bits.
  Received r({0x10, 0x02, 0x03});
  sink->HandlePacket(nullptr, nullptr, &r.packet);
  EXPECT_TRUE(sender->GetPlayerID() == r.packet.playerId);
  EXPECT_EQ(index->GetFloat(), 7);
  EXPECT_EQ(payload->BitStream().GetNumberOfBitsUsed(), 24u);
  EXPECT_EQ(payload->IsReadOnly(), 1);
  // The probe saw offset 8, so the payload was already published and placed behind the id when the
  // trigger ran.
  EXPECT_EQ(fired, std::vector<std::string>{"L4@8/-1"});
  EXPECT_EQ(age->GetFloat(), -1);  // no stamp, no time difference
}

TEST_F(HandlerTest, StampedPacketsFireTheStampFirstWithTheAgeAndOffsetSetBeforeTheId) {
  // The shift keeps the subtraction below from wrapping when the clock itself is still near 0.
  RakNet::SetTimeShiftForTest(5000);
  const uint32_t t = RakNet::GetTime() - 250;
  auto* sink = Generic();
  Received r(Stamped(0x1A, t, {0x10, 0xAA}));
  sink->HandlePacket(nullptr, nullptr, &r.packet);
  ASSERT_EQ(fired.size(), 2u);
  // Only the name is compared here, since offset and age at this moment are leftovers and not
  // results of this packet.
  EXPECT_EQ(fired[0].substr(0, 4), "L14@");  // fired before the outputs change
  // Offset 48 is the stamp id, four time bytes and the second id, 6 bytes in all.
  EXPECT_EQ(fired[1].substr(0, 6), "L4@48/");
  EXPECT_GE(age->GetFloat(), 250);
  // The upper limit leaves a slow machine one second between taking the time and handling the
  // packet.
  EXPECT_LT(age->GetFloat(), 1250);

  fired.clear();
  // Id 0x64 is 100, a user id: the generic handler fires only for the stamp, and the custom one
  // only position 0, without a stamp trigger.
  Received user(Stamped(0x1A, t, {0x64}));
  sink->HandlePacket(nullptr, nullptr, &user.packet);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].substr(0, 4), "L14@");
  fired.clear();
  Custom()->HandlePacket(nullptr, nullptr, &user.packet);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].substr(0, 6), "P0@48/");
}

TEST_F(HandlerTest, PongCarriesTheRoundTripAndAFutureStampGivesZero) {
  RakNet::SetTimeShiftForTest(5000);
  auto* sink = Generic();
  Received pong(Stamped(0x1B, RakNet::GetTime() - 40));
  sink->HandlePacket(nullptr, nullptr, &pong.packet);
  ASSERT_EQ(fired.size(), 1u);
  // A pong has no second id, so its data begins after 5 bytes, at bit 40, and id 27 leads to link
  // 15.
  EXPECT_EQ(fired[0].substr(0, 6), "L15@40");
  EXPECT_GE(age->GetFloat(), 40);
  // A time 100 seconds ahead must give 0, not the huge number of a wrapped subtraction.
  Received future(Stamped(0x1B, RakNet::GetTime() + 100000));
  sink->HandlePacket(nullptr, nullptr, &future.packet);
  EXPECT_EQ(age->GetFloat(), 0);
}

TEST_F(HandlerTest, UserIdsFireTheirListPositionOnlyAtTheCustomHandler) {
  auto* generic = Generic();
  auto* custom = Custom();
  const struct {
    std::vector<unsigned char> bytes;
    // The ids sit on the edges of the ranges: 15 and 34 lie just outside the library's 16 to 33,
    // 99 lies just below the user ids, and 255 is the last one, at position 155.
    std::vector<std::string> atGeneric, atCustom;
  } cases[] = {
      {{0x64}, {}, {"P0@8/-1"}},
      {{0xFF, 1, 2}, {}, {"P155@8/-1"}},
      {{0x22}, {}, {}},  // 34
      {{0x63}, {}, {}},  // 99
      {{0x0F}, {}, {}},
      {{0x21}, {"L21@8/-1"}, {}},
  };
  for (const auto& c : cases) {
    Received r(c.bytes);
    fired.clear();
    generic->HandlePacket(nullptr, nullptr, &r.packet);
    EXPECT_EQ(fired, c.atGeneric) << int(c.bytes[0]);
    // Both handlers note into the same list, so it is emptied between the two calls to keep their
    // results apart.
    fired.clear();
    custom->HandlePacket(nullptr, nullptr, &r.packet);
    EXPECT_EQ(fired, c.atCustom) << int(c.bytes[0]);
  }
}

TEST_F(HandlerTest, ShortPacketsReadNothingBeyondTheirEnd) {
  auto* generic = Generic();
  auto* custom = Custom();
  // A short pong still is a pong, without its round trip.
  const struct {
    std::vector<unsigned char> bytes;
    std::vector<std::string> fired;
  } cases[] = {{{}, {}}, {{0x1A}, {}}, {{0x1A, 0x00}, {}}, {{0x1B, 0x00, 0x00}, {"L15@24/-1"}}};
  for (const auto& [bytes, expected] : cases) {
    Received r(bytes);
    fired.clear();
    // The age channel is shared by all cases, so the mark for "not written" is set again for each.
    age->SetFloat(-1);
    generic->HandlePacket(nullptr, nullptr, &r.packet);
    custom->HandlePacket(nullptr, nullptr, &r.packet);
    EXPECT_EQ(fired, expected) << bytes.size();
    EXPECT_EQ(age->GetFloat(), -1) << bytes.size();
    EXPECT_LE(payload->BitStream().GetReadOffset(), bytes.size() * 8u);
  }
  // A stamp without the id behind it: the age, but no trigger.
  Received r(Stamped(0x1A, RakNet::GetTime()));
  // Five bytes are enough for the time but not for the id, which would be the sixth.
  fired.clear();
  generic->HandlePacket(nullptr, nullptr, &r.packet);
  EXPECT_TRUE(fired.empty());
  EXPECT_GE(age->GetFloat(), 0);
  // The wanted offset 48 is held at the packet's end, 40.
  EXPECT_EQ(payload->BitStream().GetReadOffset(), 40u);
}

TEST_F(HandlerTest, PayloadOutlivesTheEnginesBytes) {
  auto* custom = Custom();
  auto* value = s.Value(0);
  {
    auto bytes = std::make_unique<Received>(std::vector<unsigned char>{0x64, 0x00, 0x00, 0x40, 0x40});
    custom->HandlePacket(nullptr, nullptr, &bytes->packet);
    // Overwriting the bytes makes a payload that still points to them give a wrong value, even in
    // a build without a memory checker.
    std::memset(bytes->data.get(), 0xEE, 5);  // freed right after: the sanitizer build sees any use
  }
  EXPECT_EQ(payload->Read(value), 0);
  // Behind the id byte stand 00 00 40 40, which is 3.0 with the low byte first. Four bytes from
  // offset 8 end at 40.
  EXPECT_EQ(value->GetFloat(), 3);
  EXPECT_EQ(payload->BitStream().GetReadOffset(), 40u);
}

}  // namespace
