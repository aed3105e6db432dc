// The mail connection against real SMTP servers on 127.0.0.1: the aiosmtpd script for real
// dialogues and a scripted server for replies no real server gives.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "Daz_MailEnclosure.h"
#include "Daz_MailLink.h"
#include "MailTestServers.h"
#include "Scene.h"
#include "ScratchFolder.h"
#include "winsock2.h"

namespace {

using mailtest::ReceivedMail;
using mailtest::TakeStatuses;
using mailtest::ScriptedServer;
using mailtest::SmtpServerProcess;

// Both the server script and the client get these two values, so a test provokes a failed login by
// passing another password. The distinctive password also gives the search through the debug
// messages something unmistakable to look for.
const char* const kUser = "mailuser";
const char* const kPassword = "s3cret-Pa55";


// Attachment channels, made through the plug-in the way a scene makes them.
class Attachments {
 public:
  Attachments() {
    std::string error;
    _loaded = _plugins.Load(DefaultPluginFolder() + "/MailEnclosure.so", error);
    EXPECT_TRUE(_loaded) << error;
  }
  // Children are set by index: 0 is the file path, 1 the content, 2 the name and 3 the content
  // type. Index 0 stays unset here; FromFile sets it instead of 1 and 2, and the attachment then
  // arrives under the file's own name, as the first test checks.
  Daz_MailEnclosure* FromText(const std::string& name, const std::string& type, const std::string& content) {
    Daz_MailEnclosure* e = Make();
    Link(e, 1, content);
    Link(e, 2, name);
    Link(e, 3, type);
    return e;
  }
  Daz_MailEnclosure* FromFile(const std::string& path, const std::string& type) {
    Daz_MailEnclosure* e = Make();
    Link(e, 0, path);
    Link(e, 3, type);
    return e;
  }

 private:
  Daz_MailEnclosure* Make() {
    return _loaded ? static_cast<Daz_MailEnclosure*>(_scene.CreateChannel(Daz_MailEnclosure::TypeGuid())) : nullptr;
  }
  void Link(Daz_MailEnclosure* e, int index, const std::string& text) {
    auto* t = static_cast<Daz_StringChannel*>(_scene.CreateChannel(HostTypes::Text));
    t->SetString(text.c_str());
    e->SetChild(t, index);
  }

  PluginRegistry _plugins;
  R3oScene _scene{&_plugins};
  bool _loaded = false;
};

// 773 bytes: three runs of all 256 values and 5 bytes of end marker. The zero bytes, bare CRs and
// bare LFs would expose handling of the data as text, and 773 is 2 more than a multiple of 3, so a
// Base64 encoding of it needs padding.
std::string AllBytes() {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "\r\n.\r\n";  // the end-of-data sequence inside an attachment
  return bytes;
}

class MailServerTest : public ::testing::Test {
 protected:
  // A failed ASSERT_TRUE leaves only this function, so the tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. Connect depends on the port obtained here. The extra
  // arguments are script options such as --refuse.
  void StartServer(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--user", kUser, "--password", kPassword};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    ASSERT_TRUE(_server.Start(args, error)) << error;
  }
  void Connect(Daz_MailLink& link, const char* password = kPassword) {
    link.MakeConnection("127.0.0.1", static_cast<uint16_t>(_server.Port()), kUser, password);
  }

  SmtpServerProcess _server;
};

TEST_F(MailServerTest, MailArrivesWholeAndByteExact) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  globalEngine->ClearDebugMessages();
  const std::string binary = AllBytes();
  const std::string path = channelstest::ScratchPath("maillink_attachment.bin");
  std::ofstream(path, std::ios::binary).write(binary.data(), static_cast<std::streamsize>(binary.size()));
  const std::string text = "first line\r\n.\r\n.starts with a period\r\n";

  Attachments attachments;
  std::queue<Daz_MailEnclosure*> queue;
  queue.push(attachments.FromFile(path, "application/octet-stream"));
  queue.push(attachments.FromText("notes.txt", "text/plain", text));

  Daz_MailLink link;
  SignalReceiver receiver;
  link.AttachReceiver(&receiver);
  link.AttachReceiver(&receiver);  // a set: still one entry
  Connect(link);
  // Holds lines that must be altered on the way and restored by the server: "." travels as ".."
  // and "..two periods" as "...two periods". Sent unaltered, the second line would end the mail
  // early. The missing final line break checks that none is added to the body.
  const std::string body = "Hello,\r\n.\r\n..two periods\r\n.one period\r\nend";
  link.SendMail("sender@example.org", "first@example.org, second@example.org", "Report", body, queue);
  link.CloseConnection();

  // The statuses follow the order of the calls, and each comes once although the receiver was
  // attached twice.
  EXPECT_EQ(TakeStatuses(receiver, 3), (std::vector<int>{Connected, MailSent, ConnectionClosed}));
  EXPECT_EQ(link.GetStatus(), ConnectionClosed);

  ReceivedMail mail;
  ASSERT_TRUE(_server.NextMail(mail));
  EXPECT_EQ(mail.Get("from"), "sender@example.org");
  EXPECT_EQ(mail.All("rcpt"), (std::vector<std::string>{"first@example.org", "second@example.org"}));
  EXPECT_EQ(mail.Get("login"), kUser);
  EXPECT_EQ(mail.Get("subject"), "Report");
  EXPECT_EQ(mail.Get("to"), "<first@example.org, second@example.org>");
  EXPECT_EQ(mail.Get("multipart"), "1");
  EXPECT_EQ(mail.Get("body"), body);  // the line end before a boundary belongs to the boundary
  EXPECT_EQ(mail.All("att_name"), (std::vector<std::string>{"maillink_attachment.bin", "notes.txt"}));
  EXPECT_EQ(mail.All("att_type"), (std::vector<std::string>{"application/octet-stream", "text/plain"}));
  EXPECT_EQ(mail.All("att_data"), (std::vector<std::string>{binary, text}));

  // The password reaches the server and nothing else.
  for (int level = 0; level < 4; ++level)
    for (const std::string& m : globalEngine->GetDebugMessages(level))
      EXPECT_EQ(m.find(kPassword), std::string::npos) << m;
}

TEST_F(MailServerTest, WrongPasswordFailsAuthenticationAndSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Daz_MailLink link;
  SignalReceiver receiver;
  link.AttachReceiver(&receiver);
  Connect(link, "wrong");
  link.SendMail("a@example.org", "b@example.org", "S", "B", {});
  // A later connect shows whether the mail reported anything.
  link.MakeConnection("127.0.0.1", static_cast<uint16_t>(mailtest::ClosedPort()), "", "");
  EXPECT_EQ(TakeStatuses(receiver, 3), (std::vector<int>{AuthenticationFailed, ConnectionClosed, ConnectingFailed}));
  ReceivedMail mail;
  // A passing run has to wait out this whole time, so it is short. The statuses taken above show
  // that the connection has already gone past the mail.
  EXPECT_FALSE(_server.NextMail(mail, 200));
}

TEST_F(MailServerTest, RsetAfterARefusedRecipientLetsTheNextMailThrough) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--refuse", "nobody@example.org"}));
  Daz_MailLink link;
  SignalReceiver receiver;
  link.AttachReceiver(&receiver);
  Connect(link);
  link.SendMail("a@example.org", "ok@example.org;nobody@example.org", "First", "refused", {});
  link.SendMail("a@example.org", "ok@example.org", "Second", "taken", {});
  EXPECT_EQ(TakeStatuses(receiver, 3), (std::vector<int>{Connected, SendingMailFailed, MailSent}));
  ReceivedMail mail;
  ASSERT_TRUE(_server.NextMail(mail));
  EXPECT_EQ(mail.Get("subject"), "Second");
  EXPECT_EQ(mail.All("rcpt"), std::vector<std::string>{"ok@example.org"});
  EXPECT_EQ(mail.Get("multipart"), "0");
  // Without attachments the message is not multipart, so no boundary line and therefore no "--"
  // may appear anywhere in its raw text.
  EXPECT_EQ(mail.Get("raw").find("--"), std::string::npos);
}

TEST_F(MailServerTest, ConnectingWhileConnectedClosesFirst) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Daz_MailLink link;
  SignalReceiver receiver;
  link.AttachReceiver(&receiver);
  Connect(link);
  Connect(link);
  // The second connect reports the end of the first connection before its own result. Without that
  // close only two statuses would come and the wait would run into its time-out.
  EXPECT_EQ(TakeStatuses(receiver, 3), (std::vector<int>{Connected, ConnectionClosed, Connected}));
}

// A connection with a receiver attached, and a scripted server that greets, takes EHLO and
// refuses the login with 502.
class MailScripted : public ::testing::Test {
 protected:
  void SetUp() override { link.AttachReceiver(&receiver); }
  void ConnectTo(int port) { link.MakeConnection("127.0.0.1", static_cast<uint16_t>(port), kUser, kPassword); }

  // The two scripted replies answer EHLO, with a continuation line, and AUTH LOGIN. Later commands
  // get the default answers, so a mail sent through this server succeeds. Being declared first,
  // the server is destroyed last, after the connection has gone.
  ScriptedServer server{"220 scripted", {"250-scripted\r\n250 HELP", "502 no"}};
  Daz_MailLink link;
  SignalReceiver receiver;
};

TEST_F(MailScripted, RefusedLoginLeavesTheConnectionConnected) {
  ConnectTo(server.Port());
  EXPECT_EQ(TakeStatuses(receiver, 1), std::vector<int>{Connected});
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"EHLO [127.0.0.1]", "AUTH LOGIN"}));
}

TEST_F(MailScripted, GreetingOtherThan220FailsAndClosesTheSocket) {
  ScriptedServer refusing("554 not for you", {});
  ConnectTo(refusing.Port());
  EXPECT_EQ(TakeStatuses(receiver, 1), std::vector<int>{ConnectingFailed});
  EXPECT_TRUE(refusing.WaitClientClosed());
  EXPECT_TRUE(refusing.Lines().empty());
}

// A reply that never arrives ends the connection at that step: the greeting with -2 and no
// HELO after a silent EHLO, the login with -3; the socket is closed and nothing more is sent.
TEST_F(MailScripted, ReplyThatNeverArrivesEndsTheConnectionAtItsStep) {
  // An empty reply takes its place in the script but sends nothing. The HELO case needs "502 no"
  // first, so that EHLO is refused and the silence falls on the HELO that follows.
  struct Case {
    const char* what;
    std::vector<std::string> replies;  // "" : no reply
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {"EHLO unanswered", {""}, GreetingFailed, {"EHLO [127.0.0.1]"}},
      {"HELO unanswered", {"502 no", ""}, GreetingFailed, {"EHLO [127.0.0.1]", "HELO [127.0.0.1]"}},
      {"AUTH LOGIN unanswered", {"250 ok", ""}, AuthenticationFailed, {"EHLO [127.0.0.1]", "AUTH LOGIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer silent("220 scripted", c.replies);
    Daz_MailLink shortLived;
    SignalReceiver statuses;
    shortLived.SetTimeout(200);
    shortLived.AttachReceiver(&statuses);
    shortLived.MakeConnection("127.0.0.1", static_cast<uint16_t>(silent.Port()), kUser, kPassword);
    EXPECT_EQ(TakeStatuses(statuses, 1), std::vector<int>{c.status});
    EXPECT_TRUE(silent.WaitClientClosed());
    // Compared after the close was seen: the server has then read what the client sent, so an
    // additional command would show up here.
    EXPECT_EQ(silent.Lines(), c.lines);
    EXPECT_EQ(shortLived.GetStatus(), c.status);
  }
}

TEST_F(MailScripted, UnreachablePortFailsConnecting) {
  link.MakeConnection("127.0.0.1", static_cast<uint16_t>(mailtest::ClosedPort()), "", "");
  // The .invalid domain is reserved and never resolves, so this attempt fails at the name lookup,
  // while the one above fails at the TCP connect. Both report the same status.
  link.MakeConnection("no-such-host.invalid", 25, "", "");
  EXPECT_EQ(TakeStatuses(receiver, 2), (std::vector<int>{ConnectingFailed, ConnectingFailed}));
}

TEST_F(MailScripted, RecipientsAreSplitAndKeepTheirSpaces) {
  ConnectTo(server.Port());
  link.SendMail("me@example.org", "a@example.org;b@example.org,, c@example.org", "S", "B", {});
  EXPECT_EQ(TakeStatuses(receiver, 2), (std::vector<int>{Connected, MailSent}));
  const std::vector<std::string> lines = server.Lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 7),
            (std::vector<std::string>{"MAIL FROM: <me@example.org>", "RCPT TO: <a@example.org>",
                                      "RCPT TO: <b@example.org>", "RCPT TO: < c@example.org>", "DATA"}));
}

TEST_F(MailScripted, LineBreakInARecipientSendsNothing) {
  ConnectTo(server.Port());
  // Sent as it is, this text would become two commands, one RCPT TO for each address. The mail is
  // refused before MAIL FROM, so the server sees the login lines alone and the connection can
  // still be closed normally.
  link.SendMail("me@example.org", "a@example.org>\r\nRCPT TO: <b@example.org", "S", "B", {});
  link.CloseConnection();
  EXPECT_EQ(TakeStatuses(receiver, 3), (std::vector<int>{Connected, SendingMailFailed, ConnectionClosed}));
  EXPECT_TRUE(server.WaitClientClosed());
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"EHLO [127.0.0.1]", "AUTH LOGIN"}));
}

TEST_F(MailScripted, SendingBeforeConnectingReportsNothing) {
  link.SendMail("me@example.org", "a@example.org", "S", "B", {});
  // Serves as a marker, since a test cannot wait for a status that never comes: when this
  // connect's status arrives alone, the mail before it was handled silently.
  link.MakeConnection("127.0.0.1", static_cast<uint16_t>(mailtest::ClosedPort()), "", "");
  EXPECT_EQ(TakeStatuses(receiver, 1), std::vector<int>{ConnectingFailed});
  EXPECT_TRUE(receiver.Empty());
}

TEST(MailLifetime, DestroyedConnectionFinishesTheTaskInHandAndDropsTheRest) {
  // Taken before the connection exists, so the comparison at the end shows that each Winsock
  // startup made in between was matched by a cleanup.
  const int winsockUsers = Win32WinsockStartupCount();
  ScriptedServer server("", {});  // accepts and never greets: the connect is in hand until its time-out
  SignalReceiver receiver;
  auto* link = new Daz_MailLink;
  // Long enough for the delete below to come while the connect is still waiting for the greeting.
  link->SetTimeout(300);
  link->AttachReceiver(&receiver);
  link->MakeConnection("127.0.0.1", static_cast<uint16_t>(server.Port()), "", "");
  // Each of these would report a status if it ran.
  link->MakeConnection("127.0.0.1", static_cast<uint16_t>(mailtest::ClosedPort()), "", "");
  link->SendMail("me@example.org", "a@example.org", "S", "B", {});
  link->MakeConnection("127.0.0.1", static_cast<uint16_t>(server.Port()), "", "");
  // Makes sure the first connect is under way. With an earlier delete that task could be dropped
  // with the rest and report nothing.
  ASSERT_TRUE(server.WaitAccepted());
  delete link;
  EXPECT_EQ(receiver.GetConnection(), nullptr);
  // The time-out of 0 checks that delete returned only after the running connect had delivered its
  // status.
  EXPECT_EQ(TakeStatuses(receiver, 1, 0), std::vector<int>{ConnectingFailed});
  EXPECT_TRUE(receiver.Empty());
  EXPECT_TRUE(server.WaitClientClosed());
  EXPECT_TRUE(server.Lines().empty());
  EXPECT_EQ(Win32WinsockStartupCount(), winsockUsers);
}

TEST(MailLifetime, ReceiverOutlivingItsConnectionIsToldAndDetachesSafely) {
  auto receiver = std::make_unique<SignalReceiver>();
  {
    Daz_MailLink link;
    link.AttachReceiver(receiver.get());
    EXPECT_EQ(receiver->GetConnection(), &link);
  }
  EXPECT_EQ(receiver->GetConnection(), nullptr);
  receiver.reset();  // must not reach the freed connection

  Daz_MailLink link;
  {
    // Here the receiver goes first, the reverse of the block above. The later connect makes the
    // worker notify its receivers, which would touch freed memory if this one were still listed.
    SignalReceiver gone;
    link.AttachReceiver(&gone);
  }  // detaches itself: the worker never notifies a freed receiver
  SignalReceiver watcher;
  link.AttachReceiver(&watcher);
  link.MakeConnection("127.0.0.1", static_cast<uint16_t>(mailtest::ClosedPort()), "", "");
  EXPECT_EQ(TakeStatuses(watcher, 1), std::vector<int>{ConnectingFailed});
}

}  // namespace
