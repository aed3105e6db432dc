// The TCP line server through the stand-in host, with real clients on 127.0.0.1.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <dirent.h>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Daz_PlainLink.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"

namespace {

using Clock = std::chrono::steady_clock;
// A wait returns as soon as its condition holds, so this generous limit costs time only in a run
// that is failing.
constexpr auto kBound = std::chrono::seconds(20);

// Runs the condition on the calling thread, so it may evaluate channels as the host thread does.
// The check after the deadline means that a bound of zero still tests the condition once.
bool WaitUntil(const std::function<bool()>& condition, Clock::duration bound = kBound) {
  const Clock::time_point deadline = Clock::now() + bound;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  return condition();
}

// A port nobody listens on now.
int FreePort() {
  // The port in the zeroed address is 0, which makes bind pick a free one; getsockname then reads
  // back the choice. The socket is closed without ever listening, and nothing holds the port
  // between this call and the server's own bind.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t length = sizeof(a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

// Linux lists one directory per thread of the process under /proc/self/task. The names "." and
// ".." are skipped, and a directory that cannot be opened gives 0.
int ThreadCount() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++count;
    closedir(d);
  }
  return count;
}

// A plain blocking client with bounded reads.
class LineClient {
 public:
  // A successful connect means that the kernel finished the handshake, which can come before the
  // server has accepted and registered the client. Tests that depend on the registry therefore
  // wait with ClientsReach afterwards.
  explicit LineClient(int port) {
    _s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    connected = ::connect(_s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~LineClient() { Close(); }
  // Resetting the descriptor to -1 makes a second call harmless: the destructor calls this again
  // after an explicit Close, when the number may already belong to another socket.
  void Close() {
    if (_s >= 0) ::close(_s);
    _s = -1;
  }
  bool Send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      // send may take just part of the text, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the server into an error return instead of a SIGPIPE that would end the test
      // process.
      ssize_t n = ::send(_s, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // The bytes that arrive up to and including the next "\r\n", or what came before the bound.
  std::string ReadLine(Clock::duration bound = kBound) {
    const Clock::time_point deadline = Clock::now() + bound;
    for (;;) {
      // The kept bytes are searched before the socket is read, because one receive can bring
      // several lines. After "a\r\nb\r\n" the first call returns "a\r\n" and the second finds
      // "b\r\n" without waiting.
      size_t end = _pending.find("\r\n");
      if (end != std::string::npos) {
        std::string line = _pending.substr(0, end + 2);
        _pending.erase(0, end + 2);
        return line;
      }
      // On timeout, close or error the result is an empty string and an unfinished line stays in
      // _pending. An empty line from the server is still distinct, since it comes back as "\r\n".
      if (!Receive(deadline)) return std::string();
    }
  }
  // True when the server closed the connection before the bound.
  bool ClosedByPeer(Clock::duration bound = kBound) {
    // Data still in flight is read and thrown away until recv reports the end or an error, so
    // lines received here are lost to ReadLine. The deadline is fixed once; steady traffic cannot
    // extend the wait.
    const Clock::time_point deadline = Clock::now() + bound;
    for (;;) {
      pollfd p{_s, POLLIN, 0};
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
      char buffer[65536];
      ssize_t n = ::recv(_s, buffer, sizeof(buffer), 0);
      if (n <= 0) return true;
    }
  }
  // Nothing arrives within a short time.
  bool Quiet() {
    pollfd p{_s, POLLIN, 0};
    // poll returns 0 only when the 50 ms pass without an event. A closed connection counts as
    // readable, so it makes this false just as data does.
    return _pending.empty() && ::poll(&p, 1, 50) == 0;
  }
  int Socket() const { return _s; }
  bool connected = false;

 private:
  // Does one receive within the time left and appends it to _pending. Timeout, close and error all
  // give false; ReadLine does not tell them apart.
  bool Receive(Clock::time_point deadline) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd p{_s, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::recv(_s, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    _pending.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int _s = -1;
  std::string _pending;
};

// Records the text of a text channel each time it is called.
class TextRecorder : public R3o_Channel {
 public:
  explicit TextRecorder(Daz_StringChannel* text) : _text(text) {}
  // The text is read at the moment of the call, so a recorded entry is right only if the calling
  // channel has set its text child before it calls this one. A null string is recorded as "(null)"
  // to keep the count of calls correct.
  void CallChannel() override {
    const char* t = _text->GetString();
    texts.push_back(t ? t : "(null)");
  }
  std::vector<std::string> texts;

 private:
  Daz_StringChannel* _text;
};

// Gives the tests a scene with the plug-in loaded and helpers that build channels and evaluate
// them on the test's thread, which plays the host thread. The server's own threads run beside it,
// so effects of a client's actions are polled for with WaitUntil, not expected at once.
class PlainLinkScene : public ::testing::Test {
 protected:
  PlainLinkScene() {
    // Servers that bind to any address listen on loopback only.
    Win32WinsockBindAnyToLoopback(true);
    std::string error;
    // An EXPECT, because the ASSERT macros return from the function and a constructor does not
    // allow that.
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/PlainLink.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
  }
  ~PlainLinkScene() override { scene.reset(); }

  Daz_PlainLink* Channel(Daz_PlainLink::Mode mode) {
    std::string error;
    auto* c = static_cast<Daz_PlainLink*>(scene->CreateChannel(Daz_PlainLink::TypeGuid(), &error));
    EXPECT_NE(c, nullptr) << error;
    SetMode(c, mode);
    return c;
  }
  // As a scene file sets it: the mode table belongs to the plug-in's copy of the template.
  void SetMode(R3o_Channel* c, Daz_PlainLink::Mode mode) {
    std::vector<uint8_t> bytes(4);
    // The mode is written as four bytes, lowest first: a value of 0x0102 would become 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(mode) >> (8 * i));
    std::string error;
    EXPECT_TRUE(scene->Reconfigure(c, {{"MODE", bytes}}, error)) << error;
  }
  Daz_FloatChannel* Value(float v) {
    auto* f = static_cast<Daz_FloatChannel*>(scene->CreateChannel(HostTypes::Value));
    f->SetFloat(v);
    return f;
  }
  // Without an argument SetString is not called, which gives tests a text channel that has no text
  // yet.
  Daz_StringChannel* Text(const char* t = nullptr) {
    auto* s = static_cast<Daz_StringChannel*>(scene->CreateChannel(HostTypes::Text));
    if (t) s->SetString(t);
    return s;
  }
  TextRecorder* Recorder(Daz_StringChannel* text) {
    return static_cast<TextRecorder*>(scene->Adopt(new TextRecorder(text)));
  }
  // A client event channel whose trigger records the client ids.
  Daz_PlainLink* ClientEvents(Daz_PlainLink::Mode mode, TextRecorder*& ids) {
    // Here the text is child 0 and the channel to call is child 1. MessageReceiver links them the
    // other way round, so the two helpers cannot share their wiring.
    Daz_PlainLink* c = Channel(mode);
    Daz_StringChannel* id = Text();
    ids = Recorder(id);
    c->SetChild(id, 0);
    c->SetChild(ids, 1);
    return c;
  }
  // One evaluation in a new render pass.
  int Run(Daz_PlainLink* c) {
    // A channel acts once per render pass, so without a new pass a repeated evaluation would do
    // nothing and return 0. The result is the mode's status code, with 0 for success.
    globalEngine->BeginRenderPass();
    return static_cast<int>(c->GetFloat());
  }
  // Starts the server on a free port.
  int StartServer() {
    port = FreePort();
    Daz_PlainLink* start = Channel(Daz_PlainLink::Start);
    // A float holds whole numbers exactly up to 16777216, so no port number is changed by the
    // conversion.
    start->SetChild(Value(static_cast<float>(port)), 0);
    EXPECT_EQ(Run(start), 0);
    return port;
  }
  // A client info channel and the number of clients it reports.
  int Clients() {
    // The info channel is made on first use and then reused, because ClientsReach calls this in a
    // tight loop and would otherwise fill the scene with channels.
    if (!_info) {
      _info = Channel(Daz_PlainLink::ClientInfo);
      _infoText = Text();
      _info->SetChild(_infoText, 0);
    }
    Run(_info);
    std::string text = _infoText->GetString() ? _infoText->GetString() : "";
    return std::atoi(text.c_str() + std::string("Number of Clients: ").size());
  }
  std::string Info() {
    // Called for its side effect: it evaluates the info channel and so refreshes the text returned
    // below.
    Clients();
    return _infoText->GetString();
  }
  bool ClientsReach(int n) {
    return WaitUntil([&] { return Clients() == n; });
  }
  // A channel delivering received lines to a recorder.
  struct Receiver {
    Daz_PlainLink* channel;
    TextRecorder* recorder;
  };
  Receiver MessageReceiver() {
    Daz_PlainLink* c = Channel(Daz_PlainLink::EventMsgReceived);
    Daz_StringChannel* text = Text();
    TextRecorder* r = Recorder(text);
    c->SetChild(r, 0);
    c->SetChild(text, 1);
    return {c, r};
  }
  // Evaluates the receiver until it has recorded n lines.
  bool Receive(Receiver& r, size_t n) {
    // Queued lines reach the recorder during an evaluation, so each poll runs the channel again.
    // The count covers what has been recorded since texts was last cleared, and more than n lines
    // may have come in.
    return WaitUntil([&] {
      Run(r.channel);
      return r.recorder->texts.size() >= n;
    });
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  int port = 0;

 private:
  Daz_PlainLink* _info = nullptr;
  Daz_StringChannel* _infoText = nullptr;
};

TEST_F(PlainLinkScene, ModesNamesAndLinks) {
  Daz_PlainLink* c = Channel(Daz_PlainLink::Start);
  EXPECT_STREQ(c->GetChannelName(), "PLK_Start");
  // Changing the mode of an existing channel must replace both its name and its links, which the
  // checks below read from the same object.
  SetMode(c, Daz_PlainLink::EventMsgReceived);
  EXPECT_STREQ(c->GetChannelName(), "PLK_EventMsgReceived");
  ASSERT_EQ(c->GetChildCount(), 2);
  EXPECT_STREQ(c->GetChildCreateType(0)->linkName, "Channel to call");
  EXPECT_EQ(c->GetChildCreateType(0)->acceptedType.typeGuid, HostTypes::AnyType);
  EXPECT_STREQ(c->GetChildCreateType(1)->linkName, "Received Message");
  EXPECT_EQ(c->GetChildCreateType(1)->acceptedType.typeGuid, HostTypes::Text);
}

TEST_F(PlainLinkScene, StartRefusesBadPortsAndMissingLinksAndRunsOnce) {
  Daz_PlainLink* start = Channel(Daz_PlainLink::Start);
  EXPECT_EQ(Run(start), 106);  // no port linked
  Daz_FloatChannel* portValue = Value(80);
  start->SetChild(portValue, 0);
  // The list covers ports below and above the accepted range, a negative number and NaN. 1023.9
  // shows that a fraction does not lift a refused port to 1024.
  for (float bad : {80.0f, 1023.9f, 70000.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    portValue->SetFloat(bad);
    EXPECT_EQ(Run(start), 106) << bad;
  }
  port = FreePort();
  // With port 50000 the value is about 50000.7 and must give 50000. Rounding would open 50001, and
  // the client further down, which uses the whole number, could not connect.
  portValue->SetFloat(static_cast<float>(port) + 0.7f);  // truncated
  EXPECT_EQ(Run(start), 0);
  // 107 is the answer to a start while the server runs, distinct from 106 for a missing link or a
  // refused port.
  EXPECT_EQ(Run(start), 107);
  // A second evaluation in one pass does nothing.
  EXPECT_EQ(start->GetFloat(), 0.0f);

  Daz_PlainLink* running = Channel(Daz_PlainLink::IsRunning);
  EXPECT_EQ(Run(running), 106);
  // The flag starts at -1, a value the channel does not write, so the 1 and later the 0 must both
  // come from the evaluation.
  Daz_FloatChannel* flag = Value(-1);
  running->SetChild(flag, 0);
  EXPECT_EQ(Run(running), 0);
  EXPECT_EQ(flag->GetFloat(), 1.0f);
  LineClient client(port);
  EXPECT_TRUE(client.connected);
  EXPECT_EQ(Run(Channel(Daz_PlainLink::Stop)), 0);
  EXPECT_EQ(Run(running), 0);
  EXPECT_EQ(flag->GetFloat(), 0.0f);
  EXPECT_TRUE(client.ClosedByPeer());
  // Every host-thread mode reports the stopped server.
  Daz_PlainLink* send = Channel(Daz_PlainLink::SendToAll);
  send->SetChild(Text("x"), 0);
  EXPECT_EQ(Run(send), 105);
  // Both links are filled so that the expected 105 for a stopped server cannot be confused with
  // the 106 of a missing link.
  Daz_PlainLink* gone = Channel(Daz_PlainLink::EventClientDisconnected);
  gone->SetChild(Text(), 0);
  gone->SetChild(Value(0), 1);
  EXPECT_EQ(Run(gone), 105);
}

TEST_F(PlainLinkScene, StopThenStartOnTheSamePortWhileOldConnectionsLinger) {
  StartServer();
  // The server closes its end of this connection while the client keeps its own open, so the old
  // connection still occupies the port in the kernel when the second start binds to it.
  LineClient old(port);  // stays open over the restart
  ASSERT_TRUE(old.connected);
  ASSERT_TRUE(ClientsReach(1));
  EXPECT_EQ(Run(Channel(Daz_PlainLink::Stop)), 0);
  EXPECT_TRUE(old.ClosedByPeer());
  Daz_PlainLink* start = Channel(Daz_PlainLink::Start);
  start->SetChild(Value(static_cast<float>(port)), 0);
  EXPECT_EQ(Run(start), 0);
  LineClient again(port);
  EXPECT_TRUE(again.connected);
  // The count is 1 and not 2: the client from before the restart must be gone from the registry.
  EXPECT_TRUE(ClientsReach(1));
}

TEST_F(PlainLinkScene, LinesAreCutAtCrOrLfAndDeliveredOldestFirst) {
  StartServer();
  Receiver r = MessageReceiver();
  LineClient client(port);
  // The CR ends "hello", and the LF after it ends an empty line, which is dropped. "world" has no
  // end yet and stays in the server's buffer until the next send.
  ASSERT_TRUE(client.Send("hello\r\nworld"));
  ASSERT_TRUE(Receive(r, 1));
  EXPECT_EQ(r.recorder->texts, std::vector<std::string>{"hello"});
  ASSERT_TRUE(client.Send("\r\n"));
  ASSERT_TRUE(Receive(r, 2));
  EXPECT_EQ(r.recorder->texts, (std::vector<std::string>{"hello", "world"}));
  // Three lines queued before one evaluation reach the channel in order; empty lines vanish.
  r.recorder->texts.clear();
  // Cut at each CR and LF this gives "one", two empty pieces, "two", two more empty pieces and
  // "three". Three entries are expected, so a pair such as "\r\n" must not deliver an empty line.
  ASSERT_TRUE(client.Send("one\n\n\rtwo\r\r\nthree\n"));
  Daz_PlainLink* counter = r.channel;
  ASSERT_TRUE(WaitUntil([&] {
    // Lines still arriving may come over several evaluations; all three, in order.
    Run(counter);
    return r.recorder->texts.size() >= 3;
  }));
  EXPECT_EQ(r.recorder->texts, (std::vector<std::string>{"one", "two", "three"}));
  // A line longer than one receive is assembled.
  r.recorder->texts.clear();
  const std::string longLine(5000, 'L');
  ASSERT_TRUE(client.Send(longLine + "\n"));
  ASSERT_TRUE(Receive(r, 1));
  EXPECT_EQ(r.recorder->texts, std::vector<std::string>{longLine});
}

TEST_F(PlainLinkScene, ClientsAreAnnouncedOnceAndDescribed) {
  StartServer();
  TextRecorder* announced = nullptr;
  Daz_PlainLink* connected = ClientEvents(Daz_PlainLink::EventClientConnected, announced);
  LineClient a(port), b(port);
  ASSERT_TRUE(ClientsReach(2));
  EXPECT_EQ(Run(connected), 0);
  ASSERT_EQ(announced->texts.size(), 2u);
  // Both clients come from the same address, so the ids have to differ by something other than the
  // address.
  EXPECT_NE(announced->texts[0], announced->texts[1]);
  for (const std::string& t : announced->texts) EXPECT_EQ(t.rfind("client", 0), 0u) << t;
  EXPECT_EQ(Run(connected), 0);
  EXPECT_EQ(announced->texts.size(), 2u);
  // The count comes first, then one address per client without its port, which is why the two
  // lines are equal.
  EXPECT_EQ(Info(), "Number of Clients: 2\r\n127.0.0.1\r\n127.0.0.1\r\n");
}

TEST_F(PlainLinkScene, SendingReachesEveryClientOrTheOneNamed) {
  StartServer();
  TextRecorder* announced = nullptr;
  Daz_PlainLink* connected = ClientEvents(Daz_PlainLink::EventClientConnected, announced);
  LineClient a(port);
  ASSERT_TRUE(ClientsReach(1));
  // Announcing the first client before the second connects fixes the order: texts[0] belongs to a
  // and texts[1] to b. Announced together, they would come in registry order, which need not
  // match.
  Run(connected);
  LineClient b(port);
  ASSERT_TRUE(ClientsReach(2));
  Run(connected);
  ASSERT_EQ(announced->texts.size(), 2u);

  Daz_PlainLink* all = Channel(Daz_PlainLink::SendToAll);
  all->SetChild(Text("to everyone"), 0);
  EXPECT_EQ(Run(all), 0);
  EXPECT_EQ(a.ReadLine(), "to everyone\r\n");
  EXPECT_EQ(b.ReadLine(), "to everyone\r\n");

  Daz_PlainLink* one = Channel(Daz_PlainLink::SendToClient);
  // An id that matches no client is not an error: the evaluation returns 0 and neither client
  // receives anything.
  Daz_StringChannel* target = Text("client-none");
  one->SetChild(target, 0);
  one->SetChild(Text("just you"), 1);
  EXPECT_EQ(Run(one), 0);
  EXPECT_TRUE(a.Quiet());
  EXPECT_TRUE(b.Quiet());
  target->SetString(announced->texts[1].c_str());
  EXPECT_EQ(Run(one), 0);
  EXPECT_EQ(b.ReadLine(), "just you\r\n");
  EXPECT_TRUE(a.Quiet());
  // A text channel without a text sends an empty line.
  Daz_PlainLink* empty = Channel(Daz_PlainLink::SendToAll);
  empty->SetChild(Text(), 0);
  EXPECT_EQ(Run(empty), 0);
  EXPECT_EQ(a.ReadLine(), "\r\n");
}

TEST_F(PlainLinkScene, ClosedClientsLeaveTheRegistryAndAreReportedOnce) {
  StartServer();
  LineClient stays(port);
  {
    LineClient leaves(port);
    // Both must be registered before the block ends, so that the close below takes a known client
    // out of the registry.
    ASSERT_TRUE(ClientsReach(2));
  }
  { LineClient instant(port); }  // connects and closes at once
  ASSERT_TRUE(ClientsReach(1));
  TextRecorder* reported = nullptr;
  Daz_PlainLink* gone = ClientEvents(Daz_PlainLink::EventClientDisconnected, reported);
  // The two closes are noticed on server threads at their own pace, so the reports may be spread
  // over several evaluations. The extra run after this loop shows that neither is reported again.
  ASSERT_TRUE(WaitUntil([&] {
    Run(gone);
    return reported->texts.size() >= 2;
  }));
  EXPECT_EQ(Run(gone), 0);
  EXPECT_EQ(reported->texts.size(), 2u);
  EXPECT_NE(reported->texts[0], reported->texts[1]);
}

TEST_F(PlainLinkScene, AClientThatNeverReadsOrNeverEndsALineIsDroppedAndTheOthersGoOn) {
  StartServer();
  Receiver r = MessageReceiver();
  LineClient reader(port), sleeper(port), rambler(port);
  int small = 4096;
  // A small receive buffer makes the sleeper's connection fill up after fewer lines.
  setsockopt(sleeper.Socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  ASSERT_TRUE(ClientsReach(3));

  // 70000 bytes without CR or LF exceed the 65536 of kReceiveCap, so the server must drop this
  // client.
  ASSERT_TRUE(rambler.Send(std::string(70000, 'r')));
  EXPECT_TRUE(rambler.ClosedByPeer());
  ASSERT_TRUE(ClientsReach(2));

  Daz_PlainLink* all = Channel(Daz_PlainLink::SendToAll);
  Daz_StringChannel* text = Text(std::string(60000, 'x').c_str());
  all->SetChild(text, 0);
  // The reader takes every line; the sleeper's buffers fill until a line is cut.
  bool dropped = false;
  // At most 200 lines of 60002 bytes, about 12 MB, are sent to fill the sleeper's buffers. The
  // reader empties its own socket after every line, so it does not fall behind and get dropped
  // too.
  for (int i = 0; i < 200 && !dropped; ++i) {
    ASSERT_EQ(Run(all), 0);
    ASSERT_EQ(reader.ReadLine().size(), 60002u);
    dropped = Clients() == 1;
    if (!dropped) WaitUntil([&] { return Clients() == 1; }, std::chrono::milliseconds(0));
  }
  ASSERT_TRUE(ClientsReach(1));
  text->SetString("still here");
  EXPECT_EQ(Run(all), 0);
  EXPECT_EQ(reader.ReadLine(), "still here\r\n");
  ASSERT_TRUE(reader.Send("and talking\n"));
  ASSERT_TRUE(Receive(r, 1));
  EXPECT_EQ(r.recorder->texts, std::vector<std::string>{"and talking"});
}

TEST_F(PlainLinkScene, TheServerLivesWhileAChannelDoesAndTheLastJoinsEveryThread) {
  // The thread sanitizer starts a thread of its own with the first other thread.
  std::thread([] {}).join();
  const int before = ThreadCount();
  // Made before the server starts and kept to the end, this channel is the one that holds the
  // server alive while the others are deleted.
  Daz_PlainLink* first = Channel(Daz_PlainLink::Stop);
  StartServer();
  LineClient a(port), b(port);
  ASSERT_TRUE(ClientsReach(2));
  // At least three more threads: one that accepts and one for each of the two clients.
  EXPECT_GE(ThreadCount(), before + 3);
  // The loop walks a copy of the channel list, since DeleteChannel changes the scene's own list
  // during the walk.
  for (R3o_Channel* c : std::vector<R3o_Channel*>(scene->Channels()))
    if (c != first && c->GetChannelType()->typeGuid == Daz_PlainLink::TypeGuid()) scene->DeleteChannel(c);
  EXPECT_EQ(Daz_PlainLink::ChannelCount(), 1);
  ASSERT_NE(Daz_PlainLink::Server(), nullptr);
  EXPECT_TRUE(Daz_PlainLink::Server()->IsRunning());
  ASSERT_TRUE(a.Send("still\n"));
  scene->DeleteChannel(first);
  EXPECT_EQ(Daz_PlainLink::Server(), nullptr);
  // Polled because the system can list a joined thread for a moment after the join has returned.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= before; })) << ThreadCount() << " threads, " << before << " before";
  EXPECT_TRUE(a.ClosedByPeer());
  EXPECT_TRUE(b.ClosedByPeer());
}

TEST_F(PlainLinkScene, TwoHundredClientsThousandLinesEachNoneLostEachInOrder) {
  constexpr int kClients = 200;
  constexpr int kLines = 1000;
  StartServer();
  Receiver r = MessageReceiver();
  std::vector<std::unique_ptr<LineClient>> clients;
  // The backlog is 5: connect in batches and let each be accepted.
  for (int i = 0; i < kClients; i += 5) {
    for (int k = i; k < i + 5; ++k) {
      clients.push_back(std::make_unique<LineClient>(port));
      ASSERT_TRUE(clients.back()->connected);
    }
    ASSERT_TRUE(ClientsReach(i + 5));
  }
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t)
    senders.emplace_back([&, t] {
      // Each client belongs to one sender: thread 3 serves 3, 11, 19 and so on up to 195. Its
      // lines therefore enter the socket in number order, while clients of different threads
      // interleave freely.
      for (int c = t; c < kClients; c += 8) {
        std::string all;
        for (int line = 0; line < kLines; ++line) all += std::to_string(c) + " " + std::to_string(line) + "\r\n";
        clients[c]->Send(all);
      }
    });
  std::vector<int> next(kClients, 0);
  bool ordered = true;
  size_t seen = 0;
  const bool done = WaitUntil(
      [&] {
        Run(r.channel);
        for (; seen < r.recorder->texts.size(); ++seen) {
          const std::string& t = r.recorder->texts[seen];
          int c = std::atoi(t.c_str());
          int line = std::atoi(t.c_str() + t.find(' ') + 1);
          if (c < 0 || c >= kClients || next[c] != line) ordered = false;
          if (c >= 0 && c < kClients) next[c] = line + 1;
        }
        return seen >= static_cast<size_t>(kClients) * kLines;
      },
      std::chrono::seconds(90));
  // The senders use the clients and this function's locals, so they are joined before the clients
  // are destroyed, even when the wait above has timed out.
  for (std::thread& s : senders) s.join();
  EXPECT_TRUE(done) << seen << " lines";
  EXPECT_TRUE(ordered);
  EXPECT_EQ(seen, static_cast<size_t>(kClients) * kLines);
  clients.clear();
  EXPECT_TRUE(ClientsReach(0));
}

}  // namespace
