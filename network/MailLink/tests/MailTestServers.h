// Loopback mail servers for the mail tests: the aiosmtpd server script in its own process,
// and a small scripted server on a thread for replies no real server gives.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Gives the mail tests two peers on the loopback address. SmtpServerProcess runs a Python script
// with pipes as its standard input and output: a ready line brings the port, later lines bring
// received mails with Base64 values, and closing the input ends the script. ScriptedServer serves
// one client on its own thread, records the lines it gets under a mutex and wakes waiting tests
// through a condition variable. Start must succeed before Port or NextMail is of use, while a
// ScriptedServer is ready for a client once its constructor returns.
extern char** environ;

namespace mailtest {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait for ever". A deadline 5 ms in the
// past gives 0, so poll only looks and returns.
inline int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for a condition another thread makes true, at most timeoutMs.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs = 20000) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    // The condition is tested once more after the deadline, so a change made just before the clock
    // was read still counts, and timeoutMs 0 still tests it.
    if (Clock::now() >= deadline) return condition();
    std::this_thread::yield();
  }
  return true;
}

// Takes statuses from a mail receiver until it has count of them or the time-out passes.
template <class Receiver>
std::vector<int> TakeStatuses(Receiver& receiver, size_t count, int timeoutMs = 20000) {
  std::vector<int> statuses;
  WaitUntil(
      [&] {
        while (!receiver.Empty()) statuses.push_back(receiver.Pop());
        // Everything queued is taken before the count is compared, so the result can hold more
        // than count statuses and a comparison of whole vectors also notices surplus ones. After a
        // time-out it is shorter.
        return statuses.size() >= count;
      },
      timeoutMs);
  return statuses;
}

// Collects 6 bits per character and emits a byte once 8 are there. For "TWFu", T and W (19 and 22)
// make 1238 in 12 bits; shifting right by 4 gives 77, which is 'M', and 4 bits stay for the next
// byte. Characters outside the alphabet, the '=' padding among them, are skipped.
inline std::string Base64Decode(const std::string& text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// One mail as the server script reports it (see smtp_server.py): fields in their order.
struct ReceivedMail {
  std::vector<std::pair<std::string, std::string>> fields;

  std::string Get(const std::string& key) const {
    for (const auto& f : fields)
      if (f.first == key) return f.second;
    return "";
  }
  std::vector<std::string> All(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& f : fields)
      if (f.first == key) values.push_back(f.second);
    return values;
  }
};

inline std::string ServerScript() {
  if (const char* source = std::getenv("CHANNELS_SOURCE_DIR"))
    return std::string(source) + "/network/MailLink/tests/smtp_server.py";
  return MAIL_SERVER_SCRIPT;
}

// The aiosmtpd server script on 127.0.0.1, in its own process for the life of this object.
class SmtpServerProcess {
 public:
  SmtpServerProcess() = default;
  SmtpServerProcess(const SmtpServerProcess&) = delete;
  SmtpServerProcess& operator=(const SmtpServerProcess&) = delete;

  // Starts the script with these arguments and waits for its ready line.
  bool Start(const std::vector<std::string>& args, std::string& error) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the script. If the script inherited the
    // write end of its own input, closing _in would never give it an end of file.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      error = "pipe failed";
      return false;
    }
    std::vector<std::string> argv = {"/usr/bin/python3", ServerScript()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers refer to the strings in argv, so argv must not change between here and the
    // spawn.
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int spawned = posix_spawn(&_pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. If it kept out[1] open, reading _out would never
    // report that the script has ended.
    close(in[0]);
    close(out[1]);
    _in = in[1];
    _out = out[0];
    if (spawned != 0) {
      _pid = -1;
      error = "cannot start /usr/bin/python3";
      return false;
    }
    std::string line;
    if (!ReadLine(line, Clock::now() + std::chrono::seconds(30)) || line.compare(0, 6, "READY ") != 0) {
      error = "the server script gave no ready line: '" + line + "'";
      return false;
    }
    // 6 is the length of "READY ": "READY 2525" gives port 2525, and text without a number gives
    // 0, which counts as a failed start.
    _port = std::atoi(line.c_str() + 6);
    return _port > 0;
  }

  // Closes the script's input, which ends it, and waits for it.
  ~SmtpServerProcess() {
    if (_in >= 0) close(_in);
    if (_pid > 0) {
      std::string rest;
      const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
      while (ReadLine(rest, deadline)) {
      }
      // 0 means the child is still running, so it is killed and then waited for without WNOHANG. A
      // child that had already ended is reaped by this first call.
      if (waitpid(_pid, nullptr, WNOHANG) == 0) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
      }
    }
    if (_out >= 0) close(_out);
  }

  int Port() const { return _port; }

  // The next mail the server received, within the time-out.
  bool NextMail(ReceivedMail& mail, int timeoutMs = 20000) {
    std::string line;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadLine(line, deadline)) {
      if (line.compare(0, 5, "MAIL ") != 0) continue;
      mail.fields.clear();
      size_t pos = 5;
      while (pos < line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        const std::string field = line.substr(pos, end - pos);
        const size_t eq = field.find('=');
        // Splits at the first '=' only, so Base64 padding stays with the value: "from=YUBi"
        // becomes the key from with the value a@b.
        if (eq != std::string::npos) mail.fields.emplace_back(field.substr(0, eq), Base64Decode(field.substr(eq + 1)));
        pos = end + 1;
      }
      return true;
    }
    return false;
  }

 private:
  // Serves lines from _buffer first and reads the pipe only when no line feed is there, so several
  // lines that arrive in one read are kept for later calls. On a time-out, end of file or error it
  // returns false, leaves line as it was and keeps a partial line buffered.
  bool ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
      const size_t end = _buffer.find('\n');
      if (end != std::string::npos) {
        line = _buffer.substr(0, end);
        _buffer.erase(0, end + 1);
        return true;
      }
      pollfd p{_out, POLLIN, 0};
      if (poll(&p, 1, MsLeft(deadline)) <= 0) return false;
      char chunk[4096];
      const ssize_t got = read(_out, chunk, sizeof(chunk));
      if (got <= 0) return false;
      _buffer.append(chunk, static_cast<size_t>(got));
    }
  }

  pid_t _pid = -1;
  int _in = -1;
  int _out = -1;
  int _port = 0;
  std::string _buffer;
};

// Accepts one client on 127.0.0.1, sends the greeting (none when empty) and answers each
// command line with the next scripted reply (once the script is used up: "354 go" to DATA,
// else "250 ok"). After a reply that starts with "354" the lines up to "." are data,
// answered by one reply.
class ScriptedServer {
 public:
  ScriptedServer(std::string greeting, std::vector<std::string> replies)
      : _greeting(std::move(greeting)), _replies(std::move(replies)) {
    _listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(_listen, 4);
    // Port 0 in the zeroed address let the system choose a free port at bind; getsockname tells
    // which one it was.
    getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &size);
    _port = ntohs(address.sin_port);
    pipe2(_stop, O_CLOEXEC);
    _thread = std::thread([this] { Serve(); });
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  ~ScriptedServer() {
    // The byte is never read, so the stop pipe stays readable and later Readable calls return
    // false too. The descriptors are closed only after the join, since the thread may still be
    // polling them.
    const char stop = 1;
    (void)!write(_stop[1], &stop, 1);
    _thread.join();
    close(_listen);
    close(_stop[0]);
    close(_stop[1]);
  }

  int Port() const { return _port; }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(_lock);
    return _lines;
  }
  bool WaitAccepted(int timeoutMs = 20000) { return Wait(timeoutMs, [this] { return _accepted; }); }
  // Until the client has closed its end.
  bool WaitClientClosed(int timeoutMs = 20000) { return Wait(timeoutMs, [this] { return _clientClosed; }); }
  bool WaitLines(size_t count, int timeoutMs = 20000) {
    return Wait(timeoutMs, [this, count] { return _lines.size() >= count; });
  }

 private:
  template <class Condition>
  bool Wait(int timeoutMs, Condition condition) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), condition);
  }

  // Waits for the socket to be readable; false when stopped or after the time-out.
  bool Readable(int s) {
    pollfd p[2] = {{s, POLLIN, 0}, {_stop[0], POLLIN, 0}};
    return poll(p, 2, 30000) > 0 && !(p[1].revents & POLLIN) && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
  }

  void Reply(int client, const std::string& line, bool& data) {
    // Only the server thread uses _next, so it needs no lock. An empty scripted reply is used up
    // like the others but leaves the command unanswered. The script also comes first for DATA, so
    // a test can refuse it.
    std::string reply = _next < _replies.size() ? _replies[_next++] : line == "DATA" ? "354 go" : "250 ok";
    data = reply.compare(0, 3, "354") == 0;
    if (!reply.empty()) {
      reply += "\r\n";
      (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  void Serve() {
    if (!Readable(_listen)) return;
    const int client = accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    {
      std::lock_guard<std::mutex> hold(_lock);
      _accepted = true;
    }
    _changed.notify_all();
    if (!_greeting.empty()) {
      const std::string g = _greeting + "\r\n";
      (void)!send(client, g.data(), g.size(), MSG_NOSIGNAL);
    }
    std::string buffer;
    bool data = false;
    while (Readable(client)) {
      char chunk[4096];
      const ssize_t got = recv(client, chunk, sizeof(chunk), 0);
      if (got <= 0) {
        std::lock_guard<std::mutex> hold(_lock);
        // recv reports the end of the stream only after the bytes before it were read, so a test
        // that has waited for an orderly close sees the complete Lines.
        _clientClosed = true;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(got));
      for (size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        {
          std::lock_guard<std::mutex> hold(_lock);
          // Stored before the reply goes out, so once a client has its answer, Lines already holds
          // the command. Mail data lines are stored as well.
          _lines.push_back(line);
        }
        _changed.notify_all();
        if (!data || line == ".") Reply(client, line, data);
      }
    }
    _changed.notify_all();
    close(client);
  }

  std::string _greeting;
  std::vector<std::string> _replies;
  size_t _next = 0;
  int _listen = -1;
  int _port = 0;
  int _stop[2] = {-1, -1};
  std::thread _thread;
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _lines;
  bool _accepted = false;
  bool _clientClosed = false;
};

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort() {
  // The socket is bound only to learn a free port. It never listens and is closed before the
  // return, so a connect to that port is refused.
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

}  // namespace mailtest
