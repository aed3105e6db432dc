// The peer readers: once a frame, missing links, modes, the refused setter, the port's
// exception, the password kept out of the scene file, two peers on 127.0.0.1, and the types
// as the host lists them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "CommandOutput.h"
#include "Daz_HostLocator.h"
#include "Daz_NetNode.h"
#include "Daz_PeerAddrProbe.h"
#include "Daz_WireBuffer.h"
#include "NetTestScene.h"
#include "RakNetTestHooks.h"
#include "ScratchFolder.h"

namespace {

using nettest::NetScene;

// Types of channels reached here only by GUID and base class, without their headers.
const GUID kWireScalar = MakeGuid("6589A1FA-C7CF-4AA9-9711-DFCFE6A57E11");
const GUID kNetChatter = MakeGuid("C38482EF-F0B8-46A0-ADC1-F02FA99B0C40");
const GUID kHostPortNum = MakeGuid("8FD11514-1372-42EF-9D3E-5FCF5F7EE635");

struct Readers : ::testing::Test {
  NetScene s;
  // CheckRenderCount lets a reader compute once per render pass, so a test must call this before
  // it expects a new value.
  void NextFrame() { globalEngine->BeginRenderPass(); }
};

// The reader follows the buffer's bit count, but only when a new frame begins. Three linked values
// make 3 x 32 = 96 bits; with the third taken away 64 are left.
TEST_F(Readers, WireScalarModesOncePerFrameAndMissingLink) {
  auto* buffer = s.Make<Daz_WireBuffer>(Daz_WireBuffer::TypeGuid());
  auto* a = s.Value(1);
  buffer->SetChild(a, 0, 0);
  buffer->SetChild(s.Value(2), 0, 1);
  buffer->SetChild(s.Value(3), 0, 2);
  buffer->CallChannel();
  auto* scalar = s.Make<Daz_FloatChannel>(kWireScalar);
  EXPECT_STREQ(scalar->GetChannelName(), "BitStream GetNumberOfBitsUsed");
  NextFrame();
  EXPECT_EQ(scalar->GetFloat(), -1);  // nothing linked
  ASSERT_TRUE(scalar->SetChild(buffer, 0));
  NextFrame();
  EXPECT_EQ(scalar->GetFloat(), 96);
  buffer->SetChild(nullptr, 0, 2);
  buffer->CallChannel();
  EXPECT_EQ(scalar->GetFloat(), 96);  // the same frame: the linked channel is not read again
  NextFrame();
  EXPECT_EQ(scalar->GetFloat(), 64);

  // The other modes, through the saved mode as a scene gives it.
  for (const auto& [mode, expected] : std::vector<std::pair<int32_t, float>>{{1, 8}, {2, 32}}) {
    float f = 0;
    buffer->GetBitStream().Read(f);  // the read offset moves to 32, then stays there
    // The second round's Read would leave the offset at 64, so it is put back to the expected 32.
    if (mode == 2) buffer->GetBitStream().SetReadOffset(32);
    const float before = scalar->GetFloat();
    std::string error;
    // The mode as a 4-byte block, lowest byte first. With 64 bits in the buffer, mode 1 gives 64 /
    // 8 = 8, and mode 2 gives the read offset.
    std::vector<uint8_t> block = {uint8_t(mode), 0, 0, 0};
    ASSERT_TRUE(s.scene.Reconfigure(scalar, {{"MODE", block}}, error)) << error;
    EXPECT_EQ(scalar->GetFloat(), before) << "unchanged in the frame it changed";
    NextFrame();
    EXPECT_EQ(scalar->GetFloat(), expected) << mode;
  }
}

// An unlinked port reader and one whose locator has no address both give -1. The second is also
// checked for its message, with older messages cleared first.
TEST_F(Readers, HostPortNumAndTheLocatorsException) {
  auto* port = s.Make<Daz_FloatChannel>(kHostPortNum);
  NextFrame();
  EXPECT_EQ(port->GetFloat(), -1);
  auto* locator = s.Make<Daz_HostLocator>(Daz_HostLocator::TypeGuid());
  ASSERT_TRUE(port->SetChild(locator, 0));
  globalEngine->ClearDebugMessages();
  NextFrame();
  EXPECT_EQ(port->GetFloat(), -1);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "HostPortNum->GetPort: No system address set.");
  const SystemAddress a = {0x0100007Fu, 4242};
  locator->SetSystemAddress(&a);
  NextFrame();
  EXPECT_EQ(port->GetFloat(), 4242);
  locator->SetSystemAddress(nullptr);
  EXPECT_EQ(locator->GetSystemAddress(), nullptr);
}

TEST_F(Readers, ProbeClearsWithoutItsLinksAndRefusesOutsideStores) {
  auto* probe = s.Make<Daz_PeerAddrProbe>(Daz_PeerAddrProbe::TypeGuid());
  EXPECT_STREQ(probe->GetChannelName(), "RakPeer_GetSystemAddressFromIndex");
  EXPECT_STREQ(probe->GetChildCreateType(0)->acceptedType.name, "NetNode");
  auto* peer = s.Make<Daz_NetNode>(Daz_NetNode::TypeGuid());
  NextFrame();
  EXPECT_EQ(probe->GetSystemAddress(), nullptr);
  probe->SetChild(peer, 0);
  NextFrame();
  EXPECT_EQ(probe->GetSystemAddress(), nullptr);  // no "Index"
  globalEngine->ClearDebugMessages();
  const SystemAddress a = {0x0100007Fu, 1};
  probe->SetSystemAddress(&a);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "PeerAddrProbe->SetSystemAddress: No can do, bub.");
  // No frame passes before this read, so the probe returns what it holds; an address stored by the
  // refused call would show here.
  EXPECT_EQ(probe->GetSystemAddress(), nullptr);
  // A probe is a system-address channel itself.
  auto* port = s.Make<Daz_FloatChannel>(kHostPortNum);
  EXPECT_TRUE(port->SetChild(probe, 0));
}

// Without a peer the text is null; with a peer that has no password it is empty. Once the peer has
// one, the scene file may hold it only in the record of the peer's text child.
TEST_F(Readers, PasswordIsGivenButNeverSaved) {
  const char* secret = "Tr0ub4dor&3-harbour";
  auto* peer = s.Make<Daz_NetNode>(Daz_NetNode::TypeGuid());
  auto* chatter = s.Make<Daz_StringChannel>(kNetChatter);
  NextFrame();
  EXPECT_EQ(chatter->GetString(), nullptr);
  ASSERT_TRUE(chatter->SetChild(peer, 0));
  NextFrame();
  ASSERT_NE(chatter->GetString(), nullptr);
  EXPECT_STREQ(chatter->GetString(), "");
  peer->SetChild(s.Text(secret), Daz_NetNode::kIncomingPassword);
  NextFrame();
  EXPECT_STREQ(chatter->GetString(), secret);

  const std::string file = channelstest::ScratchPath("chatter.r3o");
  std::string error;
  ASSERT_TRUE(s.scene.Save(file, error)) << error;
  // The peer's linked text is saved as any text is; the reader's own record holds none of it.
  R3oFileLoader records;
  ASSERT_TRUE(records.ReadFile(file, error)) << error;
  int chatters = 0, texts = 0;
  for (size_t i = 0; i < records.ChannelCount(); ++i) {
    const R3oFileLoader::Channel& c = records.ChannelAt(i);
    // Host data and block contents are joined into one string, so a single search covers both.
    std::string bytes(c.hostData.begin(), c.hostData.end());
    for (const auto& b : c.blocks) bytes += b.tag + std::string(b.data.begin(), b.data.end());
    const bool holds = bytes.find("Tr0ub4dor") != std::string::npos;
    if (c.type == kNetChatter) {
      ++chatters;
      EXPECT_FALSE(holds);
    }
    texts += holds;
  }
  EXPECT_EQ(chatters, 1);
  // Finding it once also proves that the search works; without that, its absence from the reader's
  // record would show nothing.
  EXPECT_EQ(texts, 1);  // the peer's text
  NetScene loaded;
  ASSERT_TRUE(loaded.scene.Load(file, error)) << error;
  R3o_Channel* back = nullptr;
  for (R3o_Channel* c : loaded.scene.Channels())
    if (c->GetChannelType()->typeGuid == kNetChatter) back = c;
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->GetChild(0), nullptr);  // still linked to its peer
}

// Peer b connects to peer a, and the probe on a must then report b's address. Both are called in
// turn in this thread until a sees the connection.
TEST_F(Readers, TwoPeersOnLoopback) {
  RakNet::SetBindLoopbackForTest(true);
  const unsigned short portA = nettest::FreeLoopbackPort(), portB = nettest::FreeLoopbackPort();
  auto* a = s.Make<Daz_NetNode>(Daz_NetNode::TypeGuid());
  a->SetChild(s.Value(portA), Daz_NetNode::kPort);
  auto* b = s.Make<Daz_NetNode>(Daz_NetNode::TypeGuid());
  b->SetChild(s.Value(portB), Daz_NetNode::kPort);
  b->SetChild(s.Text("127.0.0.1"), Daz_NetNode::kRemoteHost);
  b->SetChild(s.Value(portA), Daz_NetNode::kRemotePort);
  auto* index = s.Value(0);
  auto* probe = s.Make<Daz_PeerAddrProbe>(Daz_PeerAddrProbe::TypeGuid());
  probe->SetChild(a, 0);
  probe->SetChild(index, 1);
  auto* port = s.Make<Daz_FloatChannel>(kHostPortNum);
  port->SetChild(probe, 0);
  // The limit is 5 seconds; past it the loop ends and the null check below fails the test instead
  // of letting it hang.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!a->GetSystemAddressFromIndex(0) && std::chrono::steady_clock::now() < end) {
    a->CallChannel();
    b->CallChannel();
    std::this_thread::yield();
  }
  NextFrame();
  const SystemAddress* seen = probe->GetSystemAddress();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->binaryAddress, 0x0100007Fu);  // 127.0.0.1 in network order
  EXPECT_EQ(seen->port, portB);
  EXPECT_EQ(port->GetFloat(), portB);  // the probe was evaluated first
  // Only index 0 is connected, so index 1 finds nothing, the probe clears its address and the port
  // falls back to -1.
  index->SetFloat(1);
  NextFrame();
  EXPECT_EQ(probe->GetSystemAddress(), nullptr);
  EXPECT_EQ(port->GetFloat(), -1);
}

// Each expected line is a name followed by two GUIDs, and all three must stand in the name's row
// of the host's listing. CHANNELS_BINARY_DIR must be set, as the path to the host tool starts with
// it.
TEST(ReaderTypes, ListedWithTheirGuids) {
  const std::string host = std::string(std::getenv("CHANNELS_BINARY_DIR")) + "/tools/scenehost/scenehost";
  const channelstest::CommandOutput run = channelstest::RunCommand(host + " list 2>/dev/null");
  ASSERT_TRUE(run.succeeded);
  const std::string& listing = run.text;
  for (const char* expected :
       {"PeerAddrProbe D9CFFF56-EE78-4276-8C8C-2E007B6D5EDB 0401CDAF-600D-466D-8B64-CEAD0222293A",
        "WireScalar 6589A1FA-C7CF-4AA9-9711-DFCFE6A57E11 BE69CCC4-CFC1-4362-AC81-767D199BBFC3",
        "NetChatter C38482EF-F0B8-46A0-ADC1-F02FA99B0C40 6E6FB247-4627-4FBE-8973-48344F23881E",
        "HostPortNum 8FD11514-1372-42EF-9D3E-5FCF5F7EE635 BE69CCC4-CFC1-4362-AC81-767D199BBFC3",
        "HostLocator 0401CDAF-600D-466D-8B64-CEAD0222293A 0401CDAF-600D-466D-8B64-CEAD0222293A",
        "NetNode 8DC73998-A917-40D0-82F5-CB279CBF5359 8DC73998-A917-40D0-82F5-CB279CBF5359",
        "WireBuffer 26E79069-CFD4-4EB1-B557-5BE43755B0FE 26E79069-CFD4-4EB1-B557-5BE43755B0FE"}) {
    std::string words = expected;
    const std::string name = words.substr(0, words.find(' '));
    const size_t at = listing.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    const std::string row = listing.substr(at, listing.find('\n', at) - at);
    // Splits at the spaces: PeerAddrProbe takes positions 0 to 12, stop is 13 and the next word
    // starts at 14. For the last word stop is npos, substr takes the rest, and start is set to the
    // size to end the loop.
    for (size_t start = 0; start < words.size();) {
      const size_t stop = words.find(' ', start);
      const std::string word = words.substr(start, stop - start);
      EXPECT_NE(row.find(word), std::string::npos) << row << " lacks " << word;
      start = stop == std::string::npos ? words.size() : stop + 1;
    }
  }
}

}  // namespace
