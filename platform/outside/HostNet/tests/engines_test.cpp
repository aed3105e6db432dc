// The engines: lazy start, the server set, and every received packet handed once to each
// linked handler, in list order, on the host thread, within the engine's call.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Daz_CallerNet.h"
#include "Daz_DatagramSink.h"
#include "Daz_HostNet.h"
#include "NetTestScene.h"
#include "RakNetTestHooks.h"

namespace {

// Raised by Call around an engine's CallChannel and checked in the probe, so a packet delivered at
// any other moment fails the test.
bool g_insideEngineCall = false;

// A handler that notes what it was given and whether that came within an engine's call.
class ProbeSink : public Daz_DatagramSink {
 public:
  explicit ProbeSink(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
  void HandlePacket(RakServerInterface* server, RakClient* client, Packet* packet) override {
    EXPECT_TRUE(g_insideEngineCall);
    EXPECT_EQ(std::this_thread::get_id(), hostThread);
    // Exactly one of the two is set, which tells a handler whether the packet came from a server
    // or from the client.
    EXPECT_TRUE((server == nullptr) != (client == nullptr));
    // Writes the probe's name, the first byte and, if there is one, the second: bytes 100 and 3
    // seen by s1 become "s1:100.3".
    _log->push_back(_name + ":" + std::to_string(packet->data[0]) +
                    (packet->length > 1 ? "." + std::to_string(packet->data[1]) : ""));
  }
  // Taken when the probe is constructed, which happens on the test's own thread.
  std::thread::id hostThread = std::this_thread::get_id();

 private:
  std::string _name;
  std::vector<std::string>* _log;
};

struct EnginesTest : ::testing::Test {
  void SetUp() override { RakNet::SetBindLoopbackForTest(true); }
  nettest::NetScene s;
  std::vector<std::string> log;
  // A type of its own whose base is the packet handler's, so the engines' links can accept a probe
  // by its base type.
  ChannelType probeType = [] {
    ChannelType t;
    t.typeGuid = MakeGuid("0D1E2F30-4152-6374-8596-A7B8C9DAEBFC");
    t.baseGuid = Daz_DatagramSink::TypeGuid();
    return t;
  }();

  // The probes share one log, so the order between different handlers can be read from it.
  ProbeSink* Probe(const std::string& name) {
    return static_cast<ProbeSink*>(s.scene.Adopt(new ProbeSink(name, &log), &probeType));
  }
  void Call(R3o_Channel* engine) {
    g_insideEngineCall = true;
    engine->CallChannel();
    g_insideEngineCall = false;
  }
  // Calls both engines until the log holds the entry, at most five seconds.
  bool CallUntil(std::initializer_list<R3o_Channel*> engines, const std::string& entry) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      for (R3o_Channel* e : engines) Call(e);
      // Searches the whole log, so an entry that came during an earlier wait counts as well.
      for (const std::string& l : log)
        if (l == entry) return true;
      // Lets the network threads run between two rounds.
      std::this_thread::yield();
    }
    return false;
  }
};

TEST_F(EnginesTest, StartOnTheFirstCallAndKeepUpToSixteenServers) {
  auto* host = s.Make<Daz_HostNet>(Daz_HostNet::TypeGuid());
  auto* caller = s.Make<Daz_CallerNet>(Daz_CallerNet::TypeGuid());
  EXPECT_EQ(host->GetChannelType()->flags, 1u);
  EXPECT_EQ(globalEngine->FindSceneChannel(Daz_HostNet::TypeGuid()), host);
  EXPECT_EQ(host->IsInitialized(), 0);
  EXPECT_EQ(caller->IsInitialized(), 0);
  // The client does not exist until the caller engine's first call.
  EXPECT_EQ(caller->GetClient(), nullptr);
  Call(host);
  Call(caller);
  EXPECT_NE(host->IsInitialized(), 0);
  EXPECT_NE(caller->GetClient(), nullptr);
  ASSERT_EQ(host->GetServers(), 1);
  // Counts from 1 because the first call has already added a server; 15 more reach the limit of
  // 16, and the next is turned down.
  for (int i = 1; i < Daz_HostNet::kMaxServers; ++i) EXPECT_EQ(host->AddNewServer(), 0);
  EXPECT_EQ(host->AddNewServer(), 1);
  EXPECT_EQ(host->GetServers(), 16);
  EXPECT_EQ(host->GetServer(16), nullptr);
  EXPECT_EQ(host->GetServer(-1), nullptr);
  // Remembered by address: after server 1 is removed, the same object must be found at index 1,
  // moved down but not rebuilt.
  RakServerInterface* third = host->GetServer(2);
  // Started, so that the removal below has a running server to stop.
  ASSERT_TRUE(host->GetServer(1)->Start(2, 0, 1, 0));
  host->RemoveServer(1);
  EXPECT_EQ(host->GetServers(), 15);
  EXPECT_EQ(host->GetServer(1), third);
  host->RemoveServer(99);
  EXPECT_EQ(host->GetServers(), 15);
}

TEST_F(EnginesTest, EveryPacketReachesEachHandlerOnceInListOrder) {
  auto* host = s.Make<Daz_HostNet>(Daz_HostNet::TypeGuid());
  auto* caller = s.Make<Daz_CallerNet>(Daz_CallerNet::TypeGuid());
  EXPECT_STREQ(host->GetChildCreateType(0)->linkName, "Packet handlers");
  auto* custom = s.Make(MakeGuid("E29F1A95-D459-479C-8C64-DEC43E304752"));
  EXPECT_TRUE(host->AcceptsChild(0, custom));  // the custom handler, by its base type
  ASSERT_TRUE(host->SetChild(Probe("s1"), 0, 0));
  ASSERT_TRUE(host->SetChild(Probe("s2"), 0, 1));
  ASSERT_TRUE(caller->SetChild(Probe("c"), 0, 0));
  // Both engines need one call before the test can reach the server and the client.
  Call(host);
  Call(caller);
  RakServerInterface* server = host->GetServer(0);
  ASSERT_TRUE(server->Start(4, 0, 1, 0));
  // The port is read back from the started server, so the test relies on no fixed number.
  ASSERT_TRUE(caller->GetClient()->Connect("127.0.0.1", server->GetInternalID().port, 0, 0, 1));
  // Both engines are called in turn, as the connection needs both ends to make progress. The user
  // messages are sent only once each side has logged its packet.
  ASSERT_TRUE(CallUntil({host, caller}, "c:16"));
  ASSERT_TRUE(CallUntil({host, caller}, "s2:18"));
  // Reliable and ordered sending makes the arrival order certain, so the log can be compared entry
  // by entry.
  for (unsigned char i = 0; i < 5; ++i) {
    const char m[2] = {char(100), char(i)};
    ASSERT_TRUE(caller->GetClient()->Send(m, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0));
  }
  // The second handler's entry for the last message is the final one expected, so the other nine
  // are in the log by then.
  ASSERT_TRUE(CallUntil({host, caller}, "s2:100.4"));
  // Picks out the user messages; the connection's own packets are in the same log.
  std::vector<std::string> user;
  for (const std::string& l : log)
    if (l.find(":100.") != std::string::npos) user.push_back(l);
  EXPECT_EQ(user, (std::vector<std::string>{"s1:100.0", "s2:100.0", "s1:100.1", "s2:100.1", "s1:100.2", "s2:100.2",
                                            "s1:100.3", "s2:100.3", "s1:100.4", "s2:100.4"}));
}

}  // namespace
