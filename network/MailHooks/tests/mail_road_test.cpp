// The whole mail road in a scene: the three mail plug-ins and the attachment channel loaded
// through the plug-in registry, a mail sent to a real SMTP server on 127.0.0.1 and every
// status fired on its trigger link.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Daz_MailEnclosure.h"
#include "Daz_MailHooks.h"
#include "Daz_MailLink.h"
#include "Daz_MailOrder.h"
#include "MailTestScene.h"
#include "MailTestServers.h"
#include "ScratchFolder.h"

namespace {

using mailtest::CallLogger;
using mailtest::MailScene;

const char* const kTriggerNames[] = {"Sending mail failed", "Authentication failed", "Greeting failed",
                                     "Connecting failed",   "Connection closed",     "Connecting succeeded",
                                     "Sending mail succeeded"};

class MailRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(_server.Start({"--user", "road", "--password", "road-pw"}, error)) << error;
  }

  // A callbacks channel whose every trigger link logs its name.
  R3o_Channel* Hooks(R3o_Channel* connection) {
    R3o_Channel* hooks = _s.Make(Daz_MailHooks::TypeGuid());
    hooks->SetChild(connection, 0);
    for (int i = 0; i < 7; ++i) hooks->SetChild(_s.scene.Adopt(new CallLogger(kTriggerNames[i], &_log)), i + 1);
    return hooks;
  }
  R3o_Channel* Connect(R3o_Channel* connection, int port) {
    R3o_Channel* c = _s.Make(Daz_MailOrder::TypeGuid());
    c->SetChild(connection, 0);
    c->SetChild(_s.Text("127.0.0.1"), 1);
    c->SetChild(_s.Value(static_cast<float>(port)), 2);
    c->SetChild(_s.Text("road"), 3);
    c->SetChild(_s.Text("road-pw"), 4);
    return c;
  }
  // Calls the callbacks channel frame after frame until the log holds count entries.
  bool FireUntil(R3o_Channel* hooks, size_t count) {
    return mailtest::WaitUntil([&] {
      _s.scene.Frame({hooks});
      return _log.size() >= count;
    });
  }

  mailtest::SmtpServerProcess _server;
  MailScene _s;
  std::vector<std::string> _log;
};

TEST_F(MailRoad, ConnectSendCloseFiresEachStatusOnItsTrigger) {
  R3o_Channel* link = _s.Make(Daz_MailLink::TypeGuid());
  R3o_Channel* hooks = Hooks(link);
  R3o_Channel* connect = Connect(link, _server.Port());

  const std::string fileBytes = std::string("\x00\x01\xff\xfe binary\r\n.\r\n", 15) + std::string(500, '\x7f');
  const std::string path = channelstest::ScratchPath("road_attachment.dat");
  std::ofstream(path, std::ios::binary).write(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
  R3o_Channel* fromFile = _s.Make(Daz_MailEnclosure::TypeGuid());
  fromFile->SetChild(_s.Text(path), 0);
  R3o_Channel* fromText = _s.Make(Daz_MailEnclosure::TypeGuid());
  fromText->SetChild(_s.Text(".a line with a period\r\nmore"), 1);
  fromText->SetChild(_s.Text("words.txt"), 2);
  fromText->SetChild(_s.Text("text/plain"), 3);

  auto* send = static_cast<Daz_MailOrder*>(_s.Make(Daz_MailOrder::TypeGuid()));
  send->SetCommand(Daz_MailOrder::Send);
  send->SetChild(link, 0);
  send->SetChild(_s.Text("road@example.org"), 1);
  send->SetChild(_s.Text("one@example.org;two@example.org"), 2);
  send->SetChild(_s.Text("Road test"), 3);
  send->SetChild(_s.Text("Body\r\n.\r\nafter the period line"), 4);
  send->SetChild(fromFile, 5, 0);
  send->SetChild(fromText, 5, 2);  // position 1 stays empty and is skipped
  send->SetChild(_s.Text("not an attachment"), 5, 3);

  auto* close = static_cast<Daz_MailOrder*>(_s.Make(Daz_MailOrder::TypeGuid()));
  close->SetCommand(Daz_MailOrder::Close);
  close->SetChild(link, 0);

  _s.scene.Frame({hooks, connect});
  ASSERT_TRUE(FireUntil(hooks, 1));
  _s.scene.Frame({send});
  ASSERT_TRUE(FireUntil(hooks, 2));
  _s.scene.Frame({close});
  ASSERT_TRUE(FireUntil(hooks, 3));
  EXPECT_EQ(_log, (std::vector<std::string>{"Connecting succeeded", "Sending mail succeeded", "Connection closed"}));

  mailtest::ReceivedMail mail;
  ASSERT_TRUE(_server.NextMail(mail));
  EXPECT_EQ(mail.Get("login"), "road");
  EXPECT_EQ(mail.All("rcpt"), (std::vector<std::string>{"one@example.org", "two@example.org"}));
  EXPECT_EQ(mail.Get("subject"), "Road test");
  EXPECT_EQ(mail.Get("body"), "Body\r\n.\r\nafter the period line");
  EXPECT_EQ(mail.All("att_name"), (std::vector<std::string>{"road_attachment.dat", "words.txt"}));
  EXPECT_EQ(mail.All("att_type"), (std::vector<std::string>{"application/octet-stream", "text/plain"}));
  EXPECT_EQ(mail.All("att_data"), (std::vector<std::string>{fileBytes, ".a line with a period\r\nmore"}));

  // A destroyed connection leaves the callbacks channel with nothing to reach.
  _s.scene.DeleteChannel(link);
  _s.scene.Frame({hooks, connect});
  _s.scene.Frame({hooks});
  EXPECT_EQ(_log.size(), 3u);
}

TEST_F(MailRoad, RelinkedCallbacksHearOnlyTheNewConnection) {
  R3o_Channel* first = _s.Make(Daz_MailLink::TypeGuid());
  R3o_Channel* second = _s.Make(Daz_MailLink::TypeGuid());
  R3o_Channel* hooks = Hooks(first);
  _s.scene.Frame({hooks});  // attaches to the first
  hooks->SetChild(second, 0);
  _s.scene.Frame({hooks});  // moves to the second

  _s.scene.Frame({Connect(first, _server.Port()), Connect(second, mailtest::ClosedPort())});
  ASSERT_TRUE(FireUntil(hooks, 1));
  ASSERT_TRUE(mailtest::WaitUntil([&] { return static_cast<Daz_MailLink*>(first)->GetStatus() == Connected; }));
  _s.scene.Frame({hooks});
  EXPECT_EQ(_log, std::vector<std::string>{"Connecting failed"});
}

TEST_F(MailRoad, WrongPasswordFiresAuthenticationFailed) {
  R3o_Channel* link = _s.Make(Daz_MailLink::TypeGuid());
  R3o_Channel* hooks = Hooks(link);
  R3o_Channel* connect = Connect(link, _server.Port());
  static_cast<Daz_StringChannel*>(connect->GetChild(4))->SetString("not-the-password");
  _s.scene.Frame({hooks, connect});  // attached before the task is queued
  ASSERT_TRUE(FireUntil(hooks, 1));
  EXPECT_EQ(_log, std::vector<std::string>{"Authentication failed"});
  for (int level = 0; level < 4; ++level)
    for (const std::string& m : globalEngine->GetDebugMessages(level))
      EXPECT_EQ(m.find("not-the-password"), std::string::npos) << m;
}

// Runs a function when it is called: a step between two calls of another channel in one pass.
class Step : public R3o_Channel {
 public:
  explicit Step(std::function<void()> step) : _step(std::move(step)) {}
  void CallChannel() override { _step(); }

 private:
  std::function<void()> _step;
};

// Called twice in one render pass, the callbacks channel takes the statuses in its first call
// only: a status that arrives between the two calls fires in the next pass.
TEST(MailHooksPass, CalledTwiceInOnePassTakesTheStatusesOnce) {
  MailScene s;
  std::vector<std::string> log;
  auto* link = static_cast<Daz_MailLink*>(s.Make(Daz_MailLink::TypeGuid()));
  R3o_Channel* hooks = s.Make(Daz_MailHooks::TypeGuid());
  hooks->SetChild(link, 0);
  for (int i = 0; i < 7; ++i) hooks->SetChild(s.scene.Adopt(new CallLogger(kTriggerNames[i], &log)), i + 1);
  s.scene.Frame({hooks});  // attaches to the connection
  SignalReceiver probe;
  link->AttachReceiver(&probe);
  R3o_Channel* arrive = s.scene.Adopt(new Step([&] {
    link->MakeConnection("127.0.0.1", static_cast<uint16_t>(mailtest::ClosedPort()), "", "");
    EXPECT_EQ(mailtest::TakeStatuses(probe, 1), std::vector<int>{ConnectingFailed});
    // Returns once the worker has told every receiver, the callbacks' own among them.
    link->AttachReceiver(&probe);
  }));
  s.scene.Frame({hooks, arrive, hooks});
  EXPECT_TRUE(log.empty());
  s.scene.Frame({hooks});
  EXPECT_EQ(log, std::vector<std::string>{"Connecting failed"});
}

}  // namespace
