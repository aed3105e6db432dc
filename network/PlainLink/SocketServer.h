// The TCP line server that every PlainLink channel of the library shares: an accept thread,
// one thread per client, and the received lines queued for the host thread.
#pragma once
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "winsock2.h"

struct ClientRecord {
  sockaddr_in address{};
  bool announced = false;
  std::string id;
  bool dropped = false;  // shut down by the host thread; its thread closes it
};

class SocketServer {
 public:
  // A line still without its end after this many bytes drops the client.
  static constexpr size_t kReceiveCap = 64 * 1024;
  // How long the host thread waits for a client to take the rest of a line.
  static constexpr int kSendWaitMs = 1000;

  SocketServer() = default;
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;
  ~SocketServer();

  // True when the server runs afterwards.
  bool Start(int port);
  void Stop();
  bool IsRunning() const { return _running; }

  // The number of lines queued now, and the oldest of them taken out.
  size_t QueuedMessages();
  bool TakeMessage(std::string& line);
  // The next client not yet announced, in registry order, marked announced.
  bool TakeUnannounced(std::string& id);
  // The oldest closed client not yet reported.
  bool TakeDisconnected(std::string& id);

  void SendToAll(const std::string& line);
  void SendToClient(const std::string& id, const std::string& line);
  std::string ClientInfo();

 private:
  struct ClientStart {
    SocketServer* server;
    SOCKET socket;
    WSAEVENT event;
  };

  static DWORD WINAPI AcceptThread(LPVOID parameter);
  static DWORD WINAPI ClientThread(LPVOID parameter);
  void AcceptLoop();
  void ServeClient(SOCKET s, WSAEVENT event);
  // Appends received bytes and queues every complete line; false when the client's buffer
  // passed the cap.
  bool SplitLines(SOCKET s, const char* text, size_t length);
  // The close path of a client thread: unregistered, then closed.
  void CloseClient(SOCKET s, WSAEVENT event);
  // Under the lock: the whole line to one client, or the client shut down.
  void SendLocked(SOCKET s, ClientRecord& client, const std::string& line);
  void ReapFinishedThreads();

  int _port = 0;
  bool _running = false;
  HANDLE _acceptThread = nullptr;
  SOCKET _listenSocket = INVALID_SOCKET;
  std::atomic<bool> _stopping{false};

  std::mutex _lock;  // guards everything below
  std::map<SOCKET, ClientRecord> _clients;
  std::map<SOCKET, std::string> _buffers;
  std::deque<std::pair<SOCKET, std::string>> _queue;
  std::deque<std::string> _disconnected;
  std::vector<HANDLE> _clientThreads;
};
