// Lines per second from 50 loopback clients through the line server and its "message
// received" channel, against one plain poll loop reading and cutting the same lines. The
// counter "vs_poll" is the server's time for a batch divided by the poll loop's.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
// One batch is 50 * 400 = 20000 lines, the count both benchmarks wait for.
constexpr int kClients = 50;
constexpr int kLinesEach = 400;

class Counter : public R3o_Channel {
 public:
  void CallChannel() override { ++calls; }
  // Runs on across iterations and is not reset, so each batch sets its target relative to it.
  long calls = 0;
};

// Takes the port in host byte order and returns a blocking socket, or -1 when the connection
// fails.
int Connect(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

std::string Batch(int client) {
  std::string all;
  for (int i = 0; i < kLinesEach; ++i) all += "client " + std::to_string(client) + " line " + std::to_string(i) + "\r\n";
  return all;
}

// Sends one batch on every socket and returns when all is handed over. Thread t takes sockets t, t
// + 5 and so on, so thread 2 serves 2, 7, up to 47. No socket has two writers, which keeps its
// lines whole and in order.
void SendAll(const std::vector<int>& sockets) {
  std::vector<std::thread> senders;
  for (int t = 0; t < 5; ++t)
    senders.emplace_back([&, t] {
      for (size_t c = static_cast<size_t>(t); c < sockets.size(); c += 5) {
        std::string text = Batch(static_cast<int>(c));
        size_t done = 0;
        while (done < text.size()) {
          // A send may take only part of the text, so done moves on by what was accepted.
          // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that ends
          // the process.
          ssize_t n = ::send(sockets[c], text.data() + done, text.size() - done, MSG_NOSIGNAL);
          // A failed send ends this thread with its remaining sockets unsent; the reading loops
          // then stop on their time limits.
          if (n <= 0) return;
          done += static_cast<size_t>(n);
        }
      }
    });
  for (std::thread& s : senders) s.join();
}

// Seconds per batch of the poll loop, which is registered first. It stays 0 when that benchmark is
// filtered out, and the server then reports no ratio.
double g_pollSeconds = 0;

// The reference: one thread polls every connection, reads and cuts lines.
void BM_PlainPollLoop(benchmark::State& state) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(listener, 64);
  // The port was left at 0, so the system picked one; getsockname writes it into a for the
  // clients.
  socklen_t length = sizeof(a);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  std::vector<int> clients, served;
  // Connecting and accepting in turn makes served[i] the other end of clients[i]. The backlog lets
  // connect finish before this same thread calls accept.
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Connect(ntohs(a.sin_port)));
    served.push_back(::accept(listener, nullptr, nullptr));
  }
  std::vector<std::string> buffers(kClients);
  double total = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    // The sends block once the socket buffers are full, so they need their own thread while this
    // one reads.
    std::thread sender([&] { SendAll(clients); });
    long lines = 0;
    std::vector<pollfd> fds;
    for (int s : served) fds.push_back(pollfd{s, POLLIN, 0});
    char chunk[1025];
    while (lines < static_cast<long>(kClients) * kLinesEach) {
      // A second without data ends the batch, so lost lines cannot hang the loop.
      if (::poll(fds.data(), fds.size(), 1000) <= 0) break;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        ssize_t n = ::recv(fds[i].fd, chunk, 1024, 0);
        if (n <= 0) continue;
        std::string& b = buffers[i];
        b.append(chunk, static_cast<size_t>(n));
        size_t from = 0;
        // Either terminator ends a line, and the empty piece between "\r" and "\n" is skipped.
        // With "ab\r\ncd" the loop cuts "ab", skips the empty piece at 3 and stops with from = 4.
        for (size_t end; (end = b.find_first_of("\r\n", from)) != std::string::npos; from = end + 1)
          if (end > from) {
            std::string line = b.substr(from, end - from);
            benchmark::DoNotOptimize(line);
            ++lines;
          }
        // Drops what was cut and keeps an unfinished line, "cd" in that example, for the next
        // read.
        b.erase(0, from);
      }
    }
    sender.join();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  g_pollSeconds = total / static_cast<double>(state.iterations());
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kClients) * kLinesEach, benchmark::Counter::kIsIterationInvariantRate);
  for (int s : clients) ::close(s);
  for (int s : served) ::close(s);
  ::close(listener);
}
// Wall time is what counts here, because the work is spread over the sender threads and the
// reader.
BENCHMARK(BM_PlainPollLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineServer(benchmark::State& state) {
  Win32WinsockBindAnyToLoopback(true);
  // The last argument 0 keeps a value that is already set in the environment.
  setenv("CHANNELS_PLUGIN_DIR", CHANNELS_PLUGIN_FOLDER, 0);
  PluginRegistry plugins;
  std::string error;
  if (!plugins.Load(DefaultPluginFolder() + "/PlainLink.so", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto scene = std::make_unique<R3oScene>(&plugins);
  auto mode = [&](R3o_Channel* c, uint32_t m) {
    // Writes the mode as four bytes, lowest first. Only the low byte of m is carried, so modes
    // must stay below 256.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(m), 0, 0, 0};
    scene->Reconfigure(c, {{"MODE", bytes}}, error);
  };
  // A port the system picks for a moment.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t length = sizeof(a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  const int port = ntohs(a.sin_port);

  R3o_Channel* start = scene->CreateChannel(Daz_PlainLink::TypeGuid());
  auto* portValue = static_cast<Daz_FloatChannel*>(scene->CreateChannel(HostTypes::Value));
  // Port numbers end at 65535, so a float holds each one exactly.
  portValue->SetFloat(static_cast<float>(port));
  start->SetChild(portValue, 0);
  globalEngine->BeginRenderPass();
  if (static_cast<Daz_FloatChannel*>(start)->GetFloat() != 0.0f) {
    state.SkipWithError("the server did not start");
    return;
  }
  auto* receive = static_cast<Daz_FloatChannel*>(scene->CreateChannel(Daz_PlainLink::TypeGuid()));
  mode(receive, Daz_PlainLink::EventMsgReceived);
  auto* counter = static_cast<Counter*>(scene->Adopt(new Counter));
  receive->SetChild(counter, 0);
  receive->SetChild(scene->CreateChannel(HostTypes::Text), 1);

  auto* info = static_cast<Daz_FloatChannel*>(scene->CreateChannel(Daz_PlainLink::TypeGuid()));
  mode(info, Daz_PlainLink::ClientInfo);
  auto* infoText = static_cast<Daz_StringChannel*>(scene->CreateChannel(HostTypes::Text));
  info->SetChild(infoText, 0);
  // Runs a pass and looks for the client count in the info text. The "\r" after the number
  // matters: without it, "Clients: 5" would also match "Clients: 50".
  auto registered = [&](int n) {
    globalEngine->BeginRenderPass();
    info->GetFloat();
    const char* text = infoText->GetString();
    return text && std::string(text).find("Clients: " + std::to_string(n) + "\r") != std::string::npos;
  };

  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Connect(port));
    // The backlog is 5: let each connection be accepted before the next.
    const Clock::time_point bound = Clock::now() + std::chrono::seconds(10);
    // The wait is bounded to ten seconds for each client, so a connection that never registers
    // delays the set-up but does not hang it.
    while (!registered(i + 1) && Clock::now() < bound)
      std::this_thread::yield();
  }
  double total = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    // Counted from the current total: after a first full batch of 20000 the next target is 40000.
    const long target = counter->calls + static_cast<long>(kClients) * kLinesEach;
    std::thread sender([&] { SendAll(clients); });
    const Clock::time_point bound = Clock::now() + std::chrono::seconds(60);
    // This thread drives the receiving side by running passes and reading the channel until all
    // lines are counted or a minute is over.
    while (counter->calls < target && Clock::now() < bound) {
      globalEngine->BeginRenderPass();
      receive->GetFloat();
    }
    sender.join();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kClients) * kLinesEach, benchmark::Counter::kIsIterationInvariantRate);
  if (g_pollSeconds > 0) state.counters["vs_poll"] = seconds / g_pollSeconds;
  for (int c : clients) ::close(c);
  // Destroys the scene and its channels while the plugin registry, declared earlier, still exists.
  scene.reset();
}
BENCHMARK(BM_LineServer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
