// The player id: pinning, the detail links and the saved switches.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include "Daz_ParticipantTag.h"
#include "NetTestScene.h"

namespace {

// Builds an id from dotted text; inet_pton stores the address in network byte order, the form
// SetDetails hands to inet_ntop.
PlayerID Address(const char* dotted, uint16_t port) {
  PlayerID id;
  inet_pton(AF_INET, dotted, &id.binaryAddress);
  id.port = port;
  return id;
}

// Lowest byte first, as ReadFlag joins them: 1 becomes 01 00 00 00.
std::vector<uint8_t> Int32(int32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Each test gets a new scene with one tag in it; s is declared first because tag is made from it.
struct ParticipantTagTest : ::testing::Test {
  nettest::NetScene s;
  Daz_ParticipantTag* tag = s.Make<Daz_ParticipantTag>(Daz_ParticipantTag::TypeGuid());
};

// SetPlayerID works without detail links, since SetDetails returns at once while details are off.
TEST_F(ParticipantTagTest, NewTagIsUnassignedAndTakesTheFirstAddress) {
  EXPECT_STREQ(tag->GetChannelName(), "ParticipantTag");
  EXPECT_EQ(tag->GetChildCount(), 0);
  EXPECT_TRUE(tag->GetPlayerID() == UNASSIGNED_PLAYER_ID);
  tag->SetPlayerID(Address("10.1.2.3", 99));
  EXPECT_TRUE(tag->GetPlayerID() == Address("10.1.2.3", 99));
}

TEST_F(ParticipantTagTest, PinningHoldsTheUnassignedAddressUntilTheNextStoreAfterUnpinning) {
  tag->SetPlayerID(Address("10.1.2.3", 99));
  tag->SetUnassigned(1);
  EXPECT_STREQ(tag->GetChannelName(), "UNASSIGNED_ParticipantTag");
  EXPECT_TRUE(tag->GetPlayerID() == UNASSIGNED_PLAYER_ID);
  tag->SetPlayerID(Address("10.1.2.4", 1));
  EXPECT_TRUE(tag->GetPlayerID() == UNASSIGNED_PLAYER_ID);
  tag->SetUnassigned(0);
  EXPECT_STREQ(tag->GetChannelName(), "ParticipantTag");
  EXPECT_TRUE(tag->GetPlayerID() == UNASSIGNED_PLAYER_ID);
  tag->SetPlayerID(Address("10.1.2.4", 1));
  EXPECT_TRUE(tag->GetPlayerID() == Address("10.1.2.4", 1));
}

TEST_F(ParticipantTagTest, DetailLinksShowTheAddressFromTheNextStore) {
  tag->SetPlayerID(Address("192.168.0.5", 60000));
  tag->SetDetailsOn(1);
  ASSERT_EQ(tag->GetChildCount(), 2);
  EXPECT_STREQ(tag->GetChildCreateType(0)->linkName, "address");
  EXPECT_STREQ(tag->GetChildCreateType(1)->linkName, "port");
  auto* text = s.Text("before");
  auto* port = s.Value(-1);
  ASSERT_TRUE(tag->SetChild(text, 0));
  ASSERT_TRUE(tag->SetChild(port, 1));
  // Linking a child writes nothing to it; SetDetails runs only when an address is stored or the
  // pin is set.
  EXPECT_STREQ(text->GetString(), "before");
  tag->SetPlayerID(Address("192.168.0.5", 60000));
  EXPECT_STREQ(text->GetString(), "192.168.0.5");
  EXPECT_EQ(port->GetFloat(), 60000);
  // Pinning writes to the children too, and the unassigned id has all bits set in address and
  // port.
  tag->SetUnassigned(1);
  EXPECT_STREQ(text->GetString(), "255.255.255.255");
  EXPECT_EQ(port->GetFloat(), 65535);
  // Switched off, the links go and their children with them.
  tag->SetDetailsOn(0);
  EXPECT_EQ(tag->GetChildCount(), 0);
  tag->SetDetailsOn(1);
  EXPECT_EQ(tag->GetChild(0), nullptr);  // removed links keep nothing
}

TEST_F(ParticipantTagTest, SwitchesAreSavedAndAnOlderFileGivesOnlyTheDetails) {
  tag->SetDetailsOn(1);
  tag->SetUnassigned(1);
  auto* text = s.Text("");
  // A child on link 0 shows below that the link itself survives the save, as LoadChannel rebuilds
  // the links.
  tag->SetChild(text, 0);
  nettest::ScratchFolder scratch;
  nettest::NetScene loaded;
  s.SaveInto(loaded, "tag.r3o");
  Daz_ParticipantTag* back = loaded.Find<Daz_ParticipantTag>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->HasDetailsOn(), 1);
  EXPECT_EQ(back->IsUnassignedPlayerID(), 1);
  ASSERT_NE(back->GetChild(0), nullptr);

  std::string error;
  // "DETAILSON" (read before the channel's own blocks) wins; "UPID" is then not looked for.
  auto* fresh = s.Make<Daz_ParticipantTag>(Daz_ParticipantTag::TypeGuid());
  ASSERT_TRUE(s.scene.Reconfigure(fresh, {{"DETAILSON", Int32(1)}, {"UPID", Int32(1)}}, error)) << error;
  EXPECT_EQ(fresh->HasDetailsOn(), 1);
  // The two links come from CreateChildLinks, which runs after the switch is read.
  EXPECT_EQ(fresh->GetChildCount(), 2);
  EXPECT_EQ(fresh->IsUnassignedPlayerID(), 0);
  EXPECT_STREQ(fresh->GetChannelName(), "ParticipantTag");
}

}  // namespace
