// The mail command: its links per command, its saved command, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Daz_MailLink.h"
#include "Daz_MailOrder.h"
#include "MailTestScene.h"
#include "MailTestServers.h"
#include "ScratchFolder.h"
#include "winsock2.h"

namespace {

using mailtest::MailScene;
using mailtest::TakeStatuses;

// Reads the declared links, so links with nothing attached are listed too.
std::vector<std::string> LinkNames(R3o_Channel* c) {
  std::vector<std::string> names;
  for (int i = 0; i < c->GetChildCount(); ++i) names.push_back(c->GetChildCreateType(i)->linkName);
  return names;
}


// A connection in the scene with a receiver attached.
R3o_Channel* Connection(MailScene& s, SignalReceiver& receiver) {
  R3o_Channel* link = s.Make(Daz_MailLink::TypeGuid());
  static_cast<Daz_MailLink*>(link)->AttachReceiver(&receiver);
  return link;
}

// A connect command to 127.0.0.1 on a port.
R3o_Channel* ConnectOrder(MailScene& s, R3o_Channel* link, float port) {
  // A new order already stands on Connect, so links 0, 1 and 2 are connection, server and port.
  // User name and password stay unlinked unless a test adds them.
  R3o_Channel* order = s.Make(Daz_MailOrder::TypeGuid());
  order->SetChild(link, 0);
  order->SetChild(s.Text("127.0.0.1"), 1);
  order->SetChild(s.Value(port), 2);
  return order;
}

TEST(MailOrder, StartsWithTheConnectLinks) {
  MailScene s;
  R3o_Channel* order = s.Make(Daz_MailOrder::TypeGuid());
  EXPECT_STREQ(order->GetChannelName(), "MailOrder");
  EXPECT_EQ(static_cast<Daz_MailOrder*>(order)->GetCommand(), Daz_MailOrder::Connect);
  EXPECT_EQ(LinkNames(order), (std::vector<std::string>{"Connection", "Server", "Port", "Username", "Password"}));
  EXPECT_EQ(order->GetChildCreateType(0)->acceptedType.typeGuid, Daz_MailLink::TypeGuid());
  EXPECT_EQ(order->GetChildCreateType(2)->acceptedType.typeGuid, HostTypes::Value);
}

TEST(MailOrder, SavedSendCommandComesBackWithItsLinksAndSwitchingKeepsTheConnection) {
  const std::string path = channelstest::ScratchPath("mailorder_scene.bin");
  {
    MailScene s;
    R3o_Channel* link = s.Make(Daz_MailLink::TypeGuid());
    auto* order = static_cast<Daz_MailOrder*>(s.Make(Daz_MailOrder::TypeGuid()));
    // The command has to be set before the inputs, because switching declares the links anew and
    // keeps only link 0.
    order->SetCommand(Daz_MailOrder::Send);
    order->SetChild(link, 0);
    order->SetChild(s.Text("me@example.org"), 1);
    order->SetChild(s.Text("you@example.org"), 2);
    std::string error;
    ASSERT_TRUE(s.scene.Save(path, error)) << error;
  }
  MailScene s;
  std::string error;
  ASSERT_TRUE(s.scene.Load(path, error)) << error;
  Daz_MailOrder* order = nullptr;
  // Finds the order by its type, so the test doesn't depend on the sequence in which the scene
  // stores its channels.
  for (R3o_Channel* c : s.scene.Channels())
    if (c->GetChannelType()->typeGuid == Daz_MailOrder::TypeGuid()) order = static_cast<Daz_MailOrder*>(c);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetCommand(), Daz_MailOrder::Send);
  EXPECT_EQ(LinkNames(order),
            (std::vector<std::string>{"Connection", "Sender", "Recpient", "Subject", "Message", "Attachments"}));
  R3o_Channel* link = order->GetChild(0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetChannelType()->typeGuid, Daz_MailLink::TypeGuid());
  ASSERT_NE(order->GetChild(2), nullptr);
  EXPECT_STREQ(static_cast<Daz_StringChannel*>(order->GetChild(2))->GetString(), "you@example.org");

  order->SetCommand(Daz_MailOrder::Send);  // the same command changes nothing
  EXPECT_NE(order->GetChild(2), nullptr);
  order->SetCommand(Daz_MailOrder::Close);
  EXPECT_EQ(LinkNames(order), std::vector<std::string>{"Connection"});
  // The very same channel must still be attached, not just one of the right type.
  EXPECT_EQ(order->GetChild(0), link);
}

TEST(MailOrder, UnknownSavedCommandIsReportedAndTheLinksStay) {
  const std::string path = channelstest::ScratchPath("mailorder_bad.bin");
  {
    MailScene s;
    s.Make(Daz_MailOrder::TypeGuid());
    std::string error;
    ASSERT_TRUE(s.scene.Save(path, error)) << error;
  }
  // The command is the file's last four bytes.
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(bytes.size(), 4u);
  // The saved command is Connect, four zero bytes. Setting the first of them makes the value 9 in
  // little-endian order, which lies outside the range of 0 to 2.
  bytes[bytes.size() - 4] = 9;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Cleared first, so the message checked at the end can only come from this load.
  globalEngine->ClearDebugMessages();
  MailScene s;
  std::string error;
  // An unknown command doesn't fail the scene: the channel loads and keeps the Connect links from
  // its constructor.
  ASSERT_TRUE(s.scene.Load(path, error)) << error;
  ASSERT_EQ(s.scene.Channels().size(), 1u);
  EXPECT_EQ(static_cast<Daz_MailOrder*>(s.scene.Channels()[0])->GetCommand(), Daz_MailOrder::Connect);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "Daz_MailOrder::LoadChannel().ModeNotRecognized[9]");
}

TEST(MailOrder, PortsOutOfRangeOrNotANumberQueueNothing) {
  MailScene s;
  SignalReceiver receiver;
  R3o_Channel* link = Connection(s, receiver);
  // 65536 is the first whole number past the highest port. NaN fails every comparison, so it tests
  // that the range check is written to accept good values rather than to reject bad ones.
  for (float port : {65536.0f, 70000.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()})
    s.scene.Frame({ConnectOrder(s, link, port)});
  // One connect that is queued: its statuses are the only ones.
  R3o_Channel* order = ConnectOrder(s, link, static_cast<float>(mailtest::ClosedPort()));
  s.scene.Frame({order});
  s.scene.Frame({order});  // a second call in a new frame connects again
  EXPECT_EQ(TakeStatuses(receiver, 2), (std::vector<int>{ConnectingFailed, ConnectingFailed}));
  // All connects to a bad or closed port could end in the same status, so the count is what
  // matters: the empty receiver shows that nothing but the two valid calls was queued.
  EXPECT_TRUE(receiver.Empty());
}

// One text alone gives the same dialogue as none: AUTH LOGIN is still tried, and both answers to
// the server are empty lines.
TEST(MailOrder, LoginOnlyWhenBothUserAndPasswordAreLinked) {
  struct Case {
    bool user, password;
    std::vector<std::string> login;
  } cases[] = {
      {true, true, {"dXNlcg==", "cGFzcw=="}},
      {true, false, {"", ""}},
      {false, true, {"", ""}},
  };
  for (const Case& c : cases) {
    mailtest::ScriptedServer server("220 hi", {"250 ok", "334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "235 ok"});
    MailScene s;
    SignalReceiver receiver;
    R3o_Channel* order = ConnectOrder(s, Connection(s, receiver), static_cast<float>(server.Port()));
    if (c.user) order->SetChild(s.Text("user"), 3);
    if (c.password) order->SetChild(s.Text("pass"), 4);
    s.scene.Frame({order});
    EXPECT_EQ(TakeStatuses(receiver, 1), std::vector<int>{Connected});
    const std::vector<std::string> lines = server.Lines();
    // Four lines are EHLO, AUTH LOGIN and the two login answers. The assertion also protects the
    // iterator step of 2 below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.login);
  }
}

TEST(MailOrder, SendWithoutRecipientOrSenderDoesNothing) {
  // The 502 answers AUTH LOGIN, which leaves the session connected without a login.
  mailtest::ScriptedServer server("220 hi", {"250 ok", "502 no"});
  MailScene s;
  SignalReceiver receiver;
  R3o_Channel* link = Connection(s, receiver);
  // The connect is queued before any send, so the mail that is complete finds an open connection.
  s.scene.Frame({ConnectOrder(s, link, static_cast<float>(server.Port()))});

  auto sendWith = [&](bool sender, bool recipient) {
    auto* order = static_cast<Daz_MailOrder*>(s.Make(Daz_MailOrder::TypeGuid()));
    order->SetCommand(Daz_MailOrder::Send);
    order->SetChild(link, 0);
    if (sender) order->SetChild(s.Text("me@example.org"), 1);
    if (recipient) order->SetChild(s.Text("you@example.org"), 2);
    s.scene.Frame({order});
  };
  sendWith(true, false);
  sendWith(false, true);
  sendWith(true, true);
  // Three sends are called but just one has both addresses. A refused one reports no status at
  // all, so Connected and a single MailSent are expected.
  EXPECT_EQ(TakeStatuses(receiver, 2), (std::vector<int>{Connected, MailSent}));
  EXPECT_TRUE(receiver.Empty());
  int mailCommands = 0;
  // Counts the lines that begin with the 10 characters of "MAIL FROM:"; a true comparison adds 1.
  for (const std::string& line : server.Lines()) mailCommands += line.compare(0, 10, "MAIL FROM:") == 0;
  EXPECT_EQ(mailCommands, 1);
}

// The host's part of the file refused: the command stays as it was. The same file with a
// sound host part switches the command.
TEST(MailOrder, AFileTheHostRefusesLeavesTheCommandAsItWas) {
  // Builds the file by hand, since a real save would not give a broken host part. Announcing 5
  // links without their data makes the host refuse it, while 0 links is complete. The SCMD block
  // is valid in both.
  auto write = [](const std::string& path, uint32_t linkCount) {
    std::map<const R3o_Channel*, int32_t> ids;
    R3oFileSaver saver;
    saver.BeginChannel(Daz_MailOrder::TypeGuid(), &ids);
    PutU32(saver.HostData(), 0xFFFFFFFFu);  // no name
    PutU32(saver.HostData(), linkCount);    // and no link's data after it
    const int32_t send = Daz_MailOrder::Send;
    saver.SaveTag("SCMD");
    saver.SaveBlockSize(sizeof(send));
    saver.SaveDataToFile(&send, sizeof(send));
    std::string error;
    EXPECT_TRUE(saver.EndChannel());
    EXPECT_TRUE(saver.WriteFile(path, error)) << error;
  };
  auto load = [](Daz_MailOrder* order, const std::string& path) {
    R3oFileLoader loader;
    std::string error;
    EXPECT_TRUE(loader.ReadFile(path, error)) << error;
    loader.SetCurrentChannel(0);
    return order->LoadChannel(loader, nullptr);
  };
  const std::string refused = channelstest::ScratchPath("refused.r3o"), sound = channelstest::ScratchPath("sound.r3o");
  write(refused, 5);
  write(sound, 0);
  MailScene s;
  auto* order = static_cast<Daz_MailOrder*>(s.Make(Daz_MailOrder::TypeGuid()));
  EXPECT_FALSE(load(order, refused));
  // If the command were read before the host's part, the refused file would already have switched
  // it to Send.
  EXPECT_EQ(order->GetCommand(), Daz_MailOrder::Connect);
  EXPECT_EQ(LinkNames(order), (std::vector<std::string>{"Connection", "Server", "Port", "Username", "Password"}));
  // The same order object is used again, so this also shows that a refused load doesn't hinder a
  // later one.
  EXPECT_TRUE(load(order, sound));
  EXPECT_EQ(order->GetCommand(), Daz_MailOrder::Send);
}

TEST(MailOrder, ConnectWithThePortUnlinkedUses25) {
  // The connect is recorded and refused by the socket layer: nothing reaches port 25.
  struct Refusal {
    Refusal() { Win32WinsockRefuseConnects(true); }
    // The destructor lifts the refusal even when an assertion leaves the test early; otherwise
    // connects in later tests would be refused too.
    ~Refusal() { Win32WinsockRefuseConnects(false); }
  } refusal;
  MailScene s;
  SignalReceiver receiver;
  R3o_Channel* order = s.Make(Daz_MailOrder::TypeGuid());
  order->SetChild(Connection(s, receiver), 0);
  order->SetChild(s.Text("127.0.0.1"), 1);
  s.scene.Frame({order});
  // Waiting for the status comes first, as it shows that the connect was tried before its address
  // is looked up.
  EXPECT_EQ(TakeStatuses(receiver, 1), std::vector<int>{ConnectingFailed});
  sockaddr_in asked{};
  ASSERT_TRUE(Win32WinsockLastConnect(&asked));
  // The socket address holds the port in network byte order, so it is converted before comparing.
  EXPECT_EQ(ntohs(asked.sin_port), 25);
  EXPECT_EQ(asked.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

// A command called twice in one render pass queues one task; once in each of two passes, two.
// A last connect to a scripted server marks the end of what was queued.
TEST(MailOrder, OneTaskPerRenderPass) {
  struct Case {
    const char* what;
    std::vector<int> callsPerFrame;
    std::vector<int> statuses;
  } cases[] = {
      {"twice in one pass", {2}, {ConnectingFailed, Connected}},
      {"once in each of two passes", {1, 1}, {ConnectingFailed, ConnectingFailed, Connected}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mailtest::ScriptedServer marker("220 hi", {"250 ok", "502 no"});
    MailScene s;
    SignalReceiver receiver;
    R3o_Channel* link = Connection(s, receiver);
    R3o_Channel* order = ConnectOrder(s, link, static_cast<float>(mailtest::ClosedPort()));
    // Each entry is one render pass in which the order is listed that many times: {2} is one pass
    // with two calls, {1, 1} is two passes with one call each.
    for (int calls : c.callsPerFrame) s.scene.Frame(std::vector<R3o_Channel*>(static_cast<size_t>(calls), order));
    // Goes straight to the connection, past the order and its once-per-pass check. Its Connected
    // must come right after the expected failures; an extra task would put another
    // ConnectingFailed in its place.
    static_cast<Daz_MailLink*>(link)->MakeConnection("127.0.0.1", static_cast<uint16_t>(marker.Port()), "", "");
    EXPECT_EQ(TakeStatuses(receiver, c.statuses.size()), c.statuses);
  }
}

}  // namespace
