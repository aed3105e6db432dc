// The packet command: its links per mode, the data walk in both directions and its results.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Daz_Datagram.h"
#include "Daz_DatagramOrder.h"
#include "Daz_ParticipantTag.h"
#include "Daz_WireClock.h"
#include "GetTime.h"
#include "NetTestScene.h"

namespace {

using Bytes = std::vector<unsigned char>;
using nettest::Content;

// Every test gets a fresh scene. The scene member stands before the packet because the packet is
// created from it during initialization.
struct DatagramOrderTest : ::testing::Test {
  nettest::NetScene s;
  Daz_Datagram* packet = s.Make<Daz_Datagram>(Daz_Datagram::TypeGuid());

  // Links the fixture's one packet at link 0 and the given channels at link 1, positions 0, 1 and
  // so on. Since every command built here shares that packet, a write through one command can be
  // read back through another.
  Daz_DatagramOrder* Order(const char* desc, std::vector<R3o_Channel*> data = {}) {
    auto* order = s.Make<Daz_DatagramOrder>(Daz_DatagramOrder::TypeGuid());
    EXPECT_EQ(order->CCI_SetMode(desc), 0) << desc;
    order->SetChild(packet, 0);
    for (size_t i = 0; i < data.size(); ++i) order->SetChild(data[i], 1, static_cast<int>(i));
    return order;
  }
  // The clock shift is set through a free function and outlives the fixture, so it goes back to 0
  // here. Otherwise the shifted time would reach the tests that follow.
  void TearDown() override { RakNet::SetTimeShiftForTest(0); }
};

// One command goes through all four modes in turn, so this also proves that a mode change replaces
// the earlier links: after the two links of write and read, reset must show only one.
TEST_F(DatagramOrderTest, LinksOfEachMode) {
  auto* order = s.Make<Daz_DatagramOrder>(Daz_DatagramOrder::TypeGuid());
  const struct {
    const char* desc;
    const char* name;
    int argument;
    // Null for a mode that has the packet link alone.
    const char* second;
  } modes[] = {{"write data into the packet", "DGO_Write", 0, "data"},
               {"read data from the packet", "DGO_Read", 1, "data"},
               {"reset packet content", "DGO_Reset", 1, nullptr},
               {"get bytes used", "DGO_GetBytesUsed", 1, "bytes used"}};
  for (const auto& m : modes) {
    ASSERT_EQ(order->CCI_SetMode(m.desc), 0);
    EXPECT_STREQ(order->GetChannelName(), m.name);
    ASSERT_GE(order->GetChildCount(), 1);
    const ChildCreation* packetLink = order->GetChildCreateType(0);
    EXPECT_STREQ(packetLink->linkName, "packet");
    EXPECT_STREQ(packetLink->acceptedType.name, "Datagram");
    EXPECT_EQ(packetLink->acceptedType.typeGuid, Daz_Datagram::TypeGuid());
    EXPECT_EQ(packetLink->argument, m.argument) << m.desc;
    EXPECT_EQ(order->GetChildCount(), m.second ? 2 : 1);
    if (!m.second) continue;
    const ChildCreation* second = order->GetChildCreateType(1);
    EXPECT_STREQ(second->linkName, m.second);
    // The data link takes a list of mixed channels and so accepts any type, while the bytes-used
    // link accepts a value only.
    if (std::strcmp(m.second, "data") == 0) {
      EXPECT_STREQ(second->acceptedType.name, "supported types");
      EXPECT_EQ(second->createIndex, -1);
      EXPECT_EQ(second->acceptedType.typeGuid, HostTypes::AnyType);
    } else {
      EXPECT_EQ(second->acceptedType.typeGuid, HostTypes::Value);
      EXPECT_EQ(second->argument, 0);
    }
  }
}

TEST_F(DatagramOrderTest, WriteGivesTheDocumentedPacketAndReadTakesItBack) {
  auto* order = Order("write data into the packet", {s.Value(3), s.Value(2.0f), s.Text("hi")});
  order->CallChannel();
  EXPECT_EQ(order->GetFloat(), 0);
  // The first value becomes one id byte, 3 + 100 = 103 = 0x67. The next is a plain float, 2.0 = 00
  // 00 00 40 with the low byte first. The text is preceded by its length as a float, 3.0 = 00 00
  // 40 40, which counts the closing zero of "hi".
  EXPECT_EQ(Content(packet), (Bytes{0x67, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x68, 0x69, 0x00}));

  // Reading a text writes a log into the working folder, so the scratch folder must exist before
  // the read runs.
  nettest::ScratchFolder scratch;
  // The targets start with other contents than the expected ones, so a read that changed nothing
  // would fail.
  auto* id = s.Value(0);
  auto* value = s.Value(0);
  auto* text = s.Text("");
  auto* read = Order("read data from the packet", {id, value, text});
  read->CallChannel();
  EXPECT_EQ(read->GetFloat(), 0);
  EXPECT_EQ(id->GetFloat(), 3);
  EXPECT_EQ(value->GetFloat(), 2);
  EXPECT_STREQ(text->GetString(), "hi");
}

TEST_F(DatagramOrderTest, ClockFirstStampsThePacketAndSkipsTheHeaderOnRead) {
  // The shift makes the clock show about 0x0A0B0C0D. The subtraction is done in 64 bits because
  // the result is negative when the real time is already larger.
  RakNet::SetTimeShiftForTest(0x0A0B0C0D - int64_t(RakNet::GetTime()));
  auto* clock = s.Make(Daz_WireClock::TypeGuid());
  Order("write data into the packet", {clock, s.Value(5)})->CallChannel();
  const Bytes b = Content(packet);
  // One stamp byte, four clock bytes and one id byte. The 5 is second in the list but still the
  // first value, so it is written as the id 105 = 0x69 and not as a four-byte float.
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[0], 0x1A);
  EXPECT_EQ(b[4], 0x0A);  // the clock's high byte: within a few ms of the shifted time
  EXPECT_EQ(b[5], 0x69);
  auto* five = s.Value(0);
  // With the clock again in first place the read passes over the five header bytes, so the value
  // takes 0x69 and gives 105 - 100 = 5.
  Order("read data from the packet", {clock, five})->CallChannel();
  EXPECT_EQ(five->GetFloat(), 5);
}

TEST_F(DatagramOrderTest, EmptyPositionStopsTheListAndAddressesAreSkipped) {
  auto* order = Order("write data into the packet");
  order->SetChild(s.Value(1), 1, 0);
  order->SetChild(s.Value(9), 1, 2);  // position 1 stays empty
  order->CallChannel();
  // Only 1 + 100 = 101 is there. The 9 behind the gap is not written, because the walk ends at the
  // gap and does not jump over it.
  EXPECT_EQ(Content(packet), Bytes{101});

  // The packet still holds the 101 of the first half. It is emptied so that the next comparison
  // sees the second list alone.
  packet->Reset();
  auto* tag = s.Make(Daz_ParticipantTag::TypeGuid());
  Order("write data into the packet", {s.Value(1), tag, s.Value(2)})->CallChannel();
  // Unlike a gap, the tag does not end the list and adds no bytes: 101 for the 1 is followed
  // directly by 2.0 as a float.
  EXPECT_EQ(Content(packet), (Bytes{101, 0, 0, 0, 0x40}));
  auto* a = s.Value(0);
  auto* b = s.Value(0);
  // The tag consumes nothing on the way back either, so the last value finds its four bytes right
  // behind the id.
  Order("read data from the packet", {a, tag, b})->CallChannel();
  EXPECT_EQ(a->GetFloat(), 1);
  EXPECT_EQ(b->GetFloat(), 2);
}

TEST_F(DatagramOrderTest, BytesUsedResetAndReadOnly) {
  // Thirteen bits are the whole first byte and the upper five bits of 0xF8. The size is reported
  // in started bytes, so 13 bits count as 2.
  unsigned char bytes[2] = {0xFF, 0xF8};
  packet->SetData(bytes, 13);
  auto* used = s.Value(0);
  auto* measure = Order("get bytes used");
  measure->SetChild(used, 1);
  measure->CallChannel();
  EXPECT_EQ(used->GetFloat(), 2);
  EXPECT_EQ(measure->GetFloat(), 0);

  auto* write = Order("write data into the packet", {s.Value(1)});
  write->CallChannel();
  EXPECT_EQ(write->GetFloat(), 1);
  // The refused write must leave the content as it was, down to the bit count.
  EXPECT_EQ(packet->BitStream().GetNumberOfBitsUsed(), 13u);
  auto* first = s.Value(0);
  // Read-only blocks writing but not reading: 0xFF gives 255 - 100 = 155.
  auto* read = Order("read data from the packet", {first});
  read->CallChannel();
  EXPECT_EQ(read->GetFloat(), 0);
  EXPECT_EQ(first->GetFloat(), 155);

  // Emptying is also allowed on a read-only packet. It clears the read position too, which the
  // read above had moved past the first byte.
  auto* reset = Order("reset packet content");
  reset->CallChannel();
  EXPECT_EQ(reset->GetFloat(), 0);
  EXPECT_EQ(packet->BitStream().GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(packet->BitStream().GetReadOffset(), 0u);
}

TEST_F(DatagramOrderTest, EveryModeWithoutAPacketGives105) {
  // No mode is set on this one, and the missing packet is reported all the same.
  auto* undefined = s.Make<Daz_DatagramOrder>(Daz_DatagramOrder::TypeGuid());
  undefined->CallChannel();
  EXPECT_EQ(undefined->GetFloat(), 105);
  for (const char* desc : {"write data into the packet", "read data from the packet", "reset packet content",
                           "get bytes used"}) {
    auto* order = s.Make<Daz_DatagramOrder>(Daz_DatagramOrder::TypeGuid());
    order->CCI_SetMode(desc);
    // Link 1 is filled, so the missing packet is the only reason left for the result.
    order->SetChild(s.Value(1), 1);
    order->CallChannel();
    EXPECT_EQ(order->GetFloat(), 105) << desc;
  }
}

TEST_F(DatagramOrderTest, SavedModeComesBackWithItsLinks) {
  auto* order = Order("get bytes used");
  order->SetChild(s.Value(0), 1);
  // The scratch folder comes before the save, so that the scene file lands in it.
  nettest::ScratchFolder scratch;
  nettest::NetScene loaded;
  s.SaveInto(loaded, "order.r3o");
  Daz_DatagramOrder* back = loaded.Find<Daz_DatagramOrder>();
  ASSERT_NE(back, nullptr);
  // The mode was chosen by its description and is checked here by its short name, without the
  // prefix that the channel name carries.
  EXPECT_TRUE(back->IsCurrMode("GetBytesUsed"));
  ASSERT_NE(back->GetChild(0), nullptr);
  EXPECT_EQ(back->GetChild(0)->GetChannelType()->typeGuid, Daz_Datagram::TypeGuid());
  ASSERT_NE(back->GetChild(1), nullptr);
}

}  // namespace
