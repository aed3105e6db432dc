/*
 * Accepts TCP clients, cuts what they send into lines and queues these for the host thread, which
 * takes them one by one and sends text back. An accept thread registers each client and starts a
 * thread for it; that thread reads, and at the end unregisters the client and closes its socket.
 * _lock guards the clients, their buffers, both queues and the list of thread handles. Stop wakes
 * and joins the threads before it clears the shared state.
 */
#include "SocketServer.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "VaraRavu.h"

namespace {

// Ids stay unique for as long as the library is loaded, across stops and starts.
int s_clientCounter = 0;

// Closed clients waiting for a "client disconnected" channel; the oldest go first past this.
constexpr size_t kDisconnectedCap = 4096;

void Message(const char* text) { ShowDebugMessage(text, 1); }

}  // namespace

SocketServer::~SocketServer() { Stop(); }

// A second Start on a running server returns true and ignores the port given. Each failure undoes
// the steps before it, so false leaves no socket, thread or WSAStartup behind.
bool SocketServer::Start(int port) {
  if (_running) return true;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return false;
  if (LOBYTE(data.wVersion) < 2) {
    Message("Invalid winsock version");
    WSACleanup();
    return false;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    Message("Could not create serversocket");
    WSACleanup();
    return false;
  }
  // Connections of an earlier run may linger on the port.
  int reuse = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(s, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)) == SOCKET_ERROR) {
    Message("Could not bind serversocket");
    closesocket(s);
    WSACleanup();
    return false;
  }
  // Listening here rather than on the accept thread: a server that cannot listen is not
  // running.
  if (listen(s, 5) == SOCKET_ERROR) {
    Message("Could not listen on serversocket");
    closesocket(s);
    WSACleanup();
    return false;
  }
  // Set before the thread is created, because AcceptLoop reads the socket and _stopping from its
  // first round.
  _listenSocket = s;
  _port = port;
  _stopping = false;
  Message("Creating thread...");
  _acceptThread = CreateThread(nullptr, 0, &SocketServer::AcceptThread, this, 0, nullptr);
  if (!_acceptThread) {
    Message("Could not create listening thread");
    closesocket(s);
    _listenSocket = INVALID_SOCKET;
    WSACleanup();
    return false;
  }
  _running = true;
  return true;
}

void SocketServer::Stop() {
  if (_running) {
    // Raised before the sockets are shut down: AcceptLoop then takes its failed accept as the end,
    // and CloseClient adds no disconnect notices.
    _stopping = true;
    {
      std::lock_guard<std::mutex> hold(_lock);
      for (auto& client : _clients) shutdown(client.first, SD_BOTH);
    }
    shutdown(_listenSocket, SD_BOTH);
    // Joined without the lock: client threads take it to unregister.
    WaitForSingleObject(_acceptThread, INFINITE);
    CloseHandle(_acceptThread);
    _acceptThread = nullptr;
    closesocket(_listenSocket);
    _listenSocket = INVALID_SOCKET;
    std::vector<HANDLE> threads;
    {
      std::lock_guard<std::mutex> hold(_lock);
      // Swapped out only after the accept thread has ended, so no handle can be added later. The
      // waits below run without the lock, which CloseClient needs.
      threads.swap(_clientThreads);
    }
    for (HANDLE thread : threads) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    _running = false;
    WSACleanup();
  }
  std::lock_guard<std::mutex> hold(_lock);
  _clients.clear();
  _buffers.clear();
  _queue.clear();
  _disconnected.clear();
  _stopping = false;
}

DWORD WINAPI SocketServer::AcceptThread(LPVOID parameter) {
  static_cast<SocketServer*>(parameter)->AcceptLoop();
  return 0;
}

void SocketServer::AcceptLoop() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    SOCKET c = accept(_listenSocket, reinterpret_cast<SOCKADDR*>(&peer), &length);
    if (c == INVALID_SOCKET) {
      const int error = WSAGetLastError();
      // A shut-down listening socket fails every accept here: ending on it is the stop.
      if (_stopping) return;
      Message("Invalid client socket");
      char number[16];
      std::snprintf(number, sizeof(number), "%d", error);
      Message(number);
      if (error == WSAENOTSOCK) return;
      continue;
    }
    ReapFinishedThreads();
    WSAEVENT event = WSACreateEvent();
    // WSAEventSelect also makes the socket non-blocking, which SendLocked relies on.
    if (event == WSA_INVALID_EVENT || WSAEventSelect(c, event, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
      Message("Socket error");
      if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
      closesocket(c);
      continue;
    }
    std::lock_guard<std::mutex> hold(_lock);
    // Decided under the lock that Stop takes after raising the flag. A client registered before
    // that is in _clients and Stop shuts it down; one that comes later is closed here.
    if (_stopping) {
      WSACloseEvent(event);
      closesocket(c);
      return;
    }
    // Registered before its thread runs, so a client that closes at once is unregistered.
    ClientRecord& record = _clients[c];
    record = ClientRecord();
    record.address = peer;
    record.id = "client" + std::to_string(s_clientCounter++);
    _buffers[c].clear();
    // The new thread owns this block and deletes it; only when no thread was created is it deleted
    // here.
    auto* start = new ClientStart{this, c, event};
    HANDLE thread = CreateThread(nullptr, 0, &SocketServer::ClientThread, start, 0, nullptr);
    if (!thread) {
      Message("Unable to create client thread");
      delete start;
      _clients.erase(c);
      _buffers.erase(c);
      WSACloseEvent(event);
      closesocket(c);
      continue;
    }
    // The lock is still held, so the client's thread cannot unregister before its handle is in the
    // list.
    _clientThreads.push_back(thread);
  }
}

void SocketServer::ReapFinishedThreads() {
  std::lock_guard<std::mutex> hold(_lock);
  for (size_t i = 0; i < _clientThreads.size();) {
    // A wait of 0 only asks whether the thread has ended. The last handle fills the gap and i
    // stays: with A, B, C and A ended, the list becomes C, B and C is tested next.
    if (WaitForSingleObject(_clientThreads[i], 0) == WAIT_OBJECT_0) {
      CloseHandle(_clientThreads[i]);
      _clientThreads[i] = _clientThreads.back();
      _clientThreads.pop_back();
    } else {
      ++i;
    }
  }
}

DWORD WINAPI SocketServer::ClientThread(LPVOID parameter) {
  ClientStart start = *static_cast<ClientStart*>(parameter);
  delete static_cast<ClientStart*>(parameter);
  start.server->ServeClient(start.socket, start.event);
  return 0;
}

// Every way out of the loop leads to CloseClient, so the client is unregistered once and its
// socket closed by this thread.
void SocketServer::ServeClient(SOCKET s, WSAEVENT event) {
  char buffer[1025];
  for (;;) {
    if (WSAWaitForMultipleEvents(1, &event, FALSE, WSA_INFINITE, FALSE) == WSA_WAIT_FAILED) {
      Message("Unable to wait for client events");
      break;
    }
    WSANETWORKEVENTS events;
    if (WSAEnumNetworkEvents(s, event, &events) == SOCKET_ERROR) {
      Message("EnumNetworkEvents error");
      break;
    }
    if (events.lNetworkEvents & FD_READ) {
      if (events.iErrorCode[FD_READ_BIT] != 0) {
        Message("Unable to read client socket");
      } else {
        int n = recv(s, buffer, 1024, 0);
        if (n > 0) {
          buffer[n] = '\0';
          if (!SplitLines(s, buffer, static_cast<size_t>(n))) {
            Message("Client dropped: a line without its end passed 65536 bytes");
            break;
          }
        }
      }
    }
    if (events.lNetworkEvents & FD_CLOSE) break;
  }
  CloseClient(s, event);
}

// With ab pending and c CR LF de arriving, the line abc is queued, the LF gives an empty piece
// that is skipped, and de waits for more. The cap applies only to that unfinished rest; false asks
// the caller to drop the client.
bool SocketServer::SplitLines(SOCKET s, const char* text, size_t length) {
  std::lock_guard<std::mutex> hold(_lock);
  auto found = _buffers.find(s);
  if (found == _buffers.end()) return true;
  std::string& pending = found->second;
  pending.append(text, length);
  size_t start = 0;
  for (;;) {
    size_t end = pending.find_first_of("\r\n", start);
    if (end == std::string::npos) break;
    if (end > start) _queue.emplace_back(s, pending.substr(start, end - start));
    start = end + 1;
  }
  pending.erase(0, start);
  return pending.size() <= kReceiveCap;
}

void SocketServer::CloseClient(SOCKET s, WSAEVENT event) {
  {
    std::lock_guard<std::mutex> hold(_lock);
    auto found = _clients.find(s);
    if (found != _clients.end()) {
      // Lines the client sent earlier stay in the queue, and a client that closed before it was
      // announced still gets its notice here.
      if (!_stopping) {
        if (_disconnected.size() >= kDisconnectedCap) _disconnected.pop_front();
        _disconnected.push_back(found->second.id);
      }
      _clients.erase(found);
    }
    _buffers.erase(s);
    // Closed under the lock: a send of the host thread never reaches a reused descriptor.
    closesocket(s);
  }
  WSACloseEvent(event);
}

size_t SocketServer::QueuedMessages() {
  std::lock_guard<std::mutex> hold(_lock);
  return _queue.size();
}

bool SocketServer::TakeMessage(std::string& line) {
  std::lock_guard<std::mutex> hold(_lock);
  if (_queue.empty()) return false;
  line = std::move(_queue.front().second);
  _queue.pop_front();
  return true;
}

// Hands out one client a call and releases the lock, so the caller can run a channel in between,
// even one that stops the server. The order is that of _clients, not of arrival.
bool SocketServer::TakeUnannounced(std::string& id) {
  std::lock_guard<std::mutex> hold(_lock);
  for (auto& client : _clients) {
    if (client.second.announced) continue;
    client.second.announced = true;
    id = client.second.id;
    return true;
  }
  return false;
}

bool SocketServer::TakeDisconnected(std::string& id) {
  std::lock_guard<std::mutex> hold(_lock);
  if (_disconnected.empty()) return false;
  id = std::move(_disconnected.front());
  _disconnected.pop_front();
  return true;
}

void SocketServer::SendToAll(const std::string& line) {
  std::lock_guard<std::mutex> hold(_lock);
  for (auto& client : _clients) SendLocked(client.first, client.second, line);
}

void SocketServer::SendToClient(const std::string& id, const std::string& line) {
  std::lock_guard<std::mutex> hold(_lock);
  for (auto& client : _clients)
    if (client.second.id == id) SendLocked(client.first, client.second, line);
}

// The caller holds _lock. If the first send takes 3000 of 5000 bytes, the loop offers the last
// 2000 from offset 3000 until they are gone, kSendWaitMs has passed or the socket fails.
void SocketServer::SendLocked(SOCKET s, ClientRecord& client, const std::string& line) {
  if (client.dropped) return;  // a cut line is never followed by another
  const int total = static_cast<int>(line.size());
  int sent = send(s, line.data(), total, 0);
  if (sent == total) return;
  if (sent < 0) sent = 0;
  // The socket is non-blocking: the rest goes as the client takes it, for a bounded time.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kSendWaitMs);
  while (sent < total) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{s, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    int n = send(s, line.data() + sent, total - sent, 0);
    if (n > 0) {
      sent += n;
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
      break;
    }
  }
  if (sent == total) return;
  client.dropped = true;
  Message(("Client dropped: " + client.id + " does not take what is sent to it").c_str());
  // Shut down, not closed: the client's own thread closes the socket in CloseClient once it sees
  // the end.
  shutdown(s, SD_BOTH);
}

std::string SocketServer::ClientInfo() {
  std::lock_guard<std::mutex> hold(_lock);
  std::string info = "Number of Clients: " + std::to_string(_clients.size()) + "\r\n";
  for (const auto& client : _clients) {
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &client.second.address.sin_addr, dotted, sizeof(dotted));
    info += dotted;
    info += "\r\n";
  }
  return info;
}
