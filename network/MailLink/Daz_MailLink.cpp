/*
 * Runs one SMTP connection on a worker thread that is fed by a queue of tasks. The public request
 * methods pack copies of their arguments into a task, append it and set the wake event; the first
 * request also starts the worker. The lower-case makeConnection, closeConnection and sendMail run
 * on the worker, own the socket through _wire and report outcomes through signalReceivers. The
 * queue mutex guards both the tasks and the set of receivers, while each receiver guards its own
 * values with a second mutex.
 */
#include "Daz_MailLink.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <poll.h>

#include "Daz_MailEnclosure.h"
#include "winsock2.h"
#include "ws2tcpip.h"

namespace {

// Holds a Win32 mutex for a scope.
class MutexHold {
 public:
  explicit MutexHold(HANDLE mutex) : _mutex(mutex) { WaitForSingleObject(_mutex, INFINITE); }
  ~MutexHold() { ReleaseMutex(_mutex); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  HANDLE _mutex;
};

// Splits the time into whole seconds and the rest in microseconds: 15500 ms gives 15 s and 500000
// us.
timeval Milliseconds(DWORD ms) {
  if (ms == 0) ms = 1;  // a zero time-out would mean "wait for ever"
  timeval tv;
  tv.tv_sec = static_cast<long>(ms / 1000);
  tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
  return tv;
}

// Connects within the time-out, so an unreachable server fails as quickly as a silent one.
bool ConnectWithin(SOCKET s, const sockaddr* address, socklen_t length, DWORD timeoutMs) {
  // A non-blocking connect returns at once, which leaves the waiting to poll and its time-out.
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) return false;
  if (connect(s, address, length) == SOCKET_ERROR) {
    // These two errors mean that the attempt is under way; any other one is final.
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) return false;
    // poll, not select: a socket number past FD_SETSIZE must not write outside an fd_set.
    pollfd writable{s, POLLOUT, 0};
    if (poll(&writable, 1, static_cast<int>(timeoutMs)) != 1) return false;
    // Writable only says that the attempt has ended. SO_ERROR tells whether it succeeded.
    int socketError = 0;
    socklen_t size = sizeof(socketError);
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError), &size) == SOCKET_ERROR ||
        socketError != 0)
      return false;
  }
  // The session needs a blocking socket again: its receive time-out has no effect in non-blocking
  // mode, where recv fails at once when no data is there.
  u_long blocking = 0;
  return ioctlsocket(s, FIONBIO, &blocking) != SOCKET_ERROR;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// SignalReceiver

SignalReceiver::SignalReceiver() : _mutex(CreateMutex(nullptr, FALSE, nullptr)) {}

SignalReceiver::~SignalReceiver() {
  // Detaching waits for the connection's queue mutex, which signalReceivers holds while it
  // notifies. Once it returns, the worker no longer uses this receiver and the mutex can be
  // closed.
  if (Daz_MailLink* connection = _connection.load()) connection->DetachReceiver(this);
  CloseHandle(_mutex);
}

// signalReceivers calls this with the connection's queue mutex held, so the lock order is
// connection first, receiver second. Calling into the connection while holding this mutex would
// reverse it and could deadlock.
void SignalReceiver::Notify(ConnectionStatus status) {
  MutexHold hold(_mutex);
  _values.push_back(status);
}

ConnectionStatus SignalReceiver::Pop() {
  MutexHold hold(_mutex);
  if (_values.empty()) return ConnectionClosed;
  const ConnectionStatus status = _values.front();
  _values.pop_front();
  return status;
}

bool SignalReceiver::Empty() {
  MutexHold hold(_mutex);
  return _values.empty();
}

// ---------------------------------------------------------------------------------------
// The socket of an open connection and its SMTP session.

struct Daz_MailLink::Wire : Smtp::Transport {
  Wire(SOCKET s, uint32_t timeoutMs) : socket(s), session(*this, timeoutMs) {}
  // The socket belongs to the Wire, so resetting _wire is what closes the connection.
  ~Wire() override { closesocket(socket); }

  bool SendAll(const char* data, size_t length) override {
    while (length > 0) {
      // send takes its length as an int and may accept only a part, so the loop caps each piece
      // and offers the remainder again.
      const int piece = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
      const int sent = send(socket, data, piece, 0);
      if (sent <= 0) return false;
      data += sent;
      length -= static_cast<size_t>(sent);
    }
    return true;
  }

  int Receive(char* buffer, int length, uint32_t timeoutMs) override {
    // ReplyReader passes the time left until its deadline, which shrinks with each read, so the
    // socket's time-out is set anew before every recv.
    const timeval tv = Milliseconds(timeoutMs);
    if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&tv), sizeof(tv)) ==
        SOCKET_ERROR)
      return -1;
    return recv(socket, buffer, length, 0);
  }

  SOCKET socket;
  Smtp::Session session;
};

// ---------------------------------------------------------------------------------------
// Tasks

class Daz_MailLink::ConnectTask : public Daz_MailLink::Task {
 public:
  ConnectTask(Daz_MailLink* connection, const std::string& host, uint16_t port, const std::string& user,
              const std::string& password)
      : Task(connection), _host(host), _port(port), _user(user), _password(password) {}
  ~ConnectTask() override {
    // Runs for a task that was discarded unrun as well. The volatile pointer keeps the compiler
    // from dropping writes to memory that is about to be freed.
    volatile char* p = &_password[0];
    for (size_t i = 0; i < _password.size(); ++i) p[i] = 0;
  }
  void Run() override { _connection->makeConnection(_host, _port, _user, _password); }

 private:
  std::string _host;
  uint16_t _port;
  std::string _user;
  std::string _password;
};

class Daz_MailLink::CloseTask : public Daz_MailLink::Task {
 public:
  using Task::Task;
  void Run() override { _connection->closeConnection(); }
};

class Daz_MailLink::SendTask : public Daz_MailLink::Task {
 public:
  SendTask(Daz_MailLink* connection, Smtp::Mail mail) : Task(connection), _mail(std::move(mail)) {}
  void Run() override { _connection->sendMail(_mail); }

 private:
  Smtp::Mail _mail;
};

// ---------------------------------------------------------------------------------------
// Daz_MailLink

Daz_MailLink::Daz_MailLink()
    : _queueMutex(CreateMutex(nullptr, FALSE, nullptr)), _wakeEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
  SetChannelName("MailLink");
  WSADATA data;
  _winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// The worker is joined before anything else is released: until then it may still use the queue,
// the wire and the receivers.
Daz_MailLink::~Daz_MailLink() {
  if (_thread) {
    _keepRunning = false;
    // An idle worker sleeps on this event without a time limit, so without the wake-up the join
    // below would not return.
    SetEvent(_wakeEvent);
    WaitForSingleObject(_thread, INFINITE);
    CloseHandle(_thread);
    _thread = nullptr;
  }
  {
    MutexHold hold(_queueMutex);
    for (Task* task : _tasks) delete task;
    _tasks.clear();
    _wire.reset();
    // Clears the back pointers so that a receiver that outlives the connection does not try to
    // detach from it.
    for (SignalReceiver* receiver : _receivers) receiver->_connection = nullptr;
    _receivers.clear();
  }
  CloseHandle(_wakeEvent);
  CloseHandle(_queueMutex);
  if (_winsock) WSACleanup();
}

void Daz_MailLink::DoDependencyInit(R3o_List*) {}

// Tells whether a close still has something to report, not whether a socket exists. After
// AuthenticationFailed the wire is already gone, yet a close request still signals
// ConnectionClosed.
bool Daz_MailLink::HasOpenState() const {
  const int status = _status.load();
  return status == Connected || status == MailSent || status == AuthenticationFailed ||
         status == SendingMailFailed;
}

void Daz_MailLink::MakeConnection(const std::string& host, uint16_t port, const std::string& user,
                                  const std::string& password) {
  addTaskToQueue(new ConnectTask(this, host, port, user, password));
}

void Daz_MailLink::CloseConnection() { addTaskToQueue(new CloseTask(this)); }

void Daz_MailLink::SendMail(const std::string& sender, const std::string& recipients, const std::string& subject,
                            const std::string& body, const std::queue<Daz_MailEnclosure*>& attachments) {
  Smtp::Mail mail{sender, recipients, subject, body, {}};
  // A std::queue can only be walked by popping, so a copy is emptied and the caller's queue stays
  // as it was. Null entries are skipped.
  for (std::queue<Daz_MailEnclosure*> left = attachments; !left.empty(); left.pop()) {
    Daz_MailEnclosure* enclosure = left.front();
    if (!enclosure) continue;
    mail.attachments.push_back({enclosure->GetFileName(), enclosure->GetContentType(),
                                enclosure->GetTransferEncoding(), enclosure->GetData()});
  }
  addTaskToQueue(new SendTask(this, std::move(mail)));
}

void Daz_MailLink::AttachReceiver(SignalReceiver* receiver) {
  if (!receiver) return;
  Daz_MailLink* previous = receiver->_connection.load();
  // Done before this connection's mutex is taken, so no thread holds the mutexes of two
  // connections at once. Two receivers moving in opposite directions could otherwise deadlock.
  if (previous && previous != this) previous->DetachReceiver(receiver);
  MutexHold hold(_queueMutex);
  _receivers.insert(receiver);
  receiver->_connection = this;
}

void Daz_MailLink::DetachReceiver(SignalReceiver* receiver) {
  if (!receiver) return;
  MutexHold hold(_queueMutex);
  _receivers.erase(receiver);
  // The comparison keeps a late detach from an old connection from clearing the link to a newer
  // one.
  if (receiver->_connection.load() == this) receiver->_connection = nullptr;
}

DWORD WINAPI Daz_MailLink::ThreadStart(LPVOID connection) {
  static_cast<Daz_MailLink*>(connection)->BackgroundThread();
  return 0;
}

// Takes ownership of the task. The worker deletes it after running it, the destructor deletes it
// if it never ran, and this method deletes it when the thread cannot be created; in that last case
// no status is signalled.
void Daz_MailLink::addTaskToQueue(Task* task) {
  if (!_thread) {
    // Set before the thread starts, so a destructor that runs first is never overruled.
    _keepRunning = true;
    _workerAlive = true;
    _thread = CreateThread(nullptr, 0, &Daz_MailLink::ThreadStart, this, 0, nullptr);
    if (!_thread) {
      _keepRunning = false;
      _workerAlive = false;
      delete task;
      return;
    }
  }
  {
    MutexHold hold(_queueMutex);
    _tasks.push_back(task);
  }
  // Set after the push, so the worker it wakes finds the task in the queue.
  SetEvent(_wakeEvent);
}

// The event resets itself and holds one signal however often it is set: three quick requests may
// cause a single wake-up. Each wake-up therefore drains the queue until it is empty. A task pushed
// after that last check sets the event again and starts another round.
void Daz_MailLink::BackgroundThread() {
  while (_keepRunning) {
    WaitForSingleObject(_wakeEvent, INFINITE);
    for (;;) {
      // Checked between tasks as well, so a shutdown leaves the queued ones to the destructor.
      if (!_keepRunning) break;
      Task* task = nullptr;
      {
        // The lock covers only the pop. Run may wait on the network for seconds, and holding the
        // mutex that long would stall callers that queue or attach.
        MutexHold hold(_queueMutex);
        if (_tasks.empty()) break;
        task = _tasks.front();
        _tasks.pop_front();
      }
      task->Run();
      delete task;
    }
  }
  _workerAlive = false;
}

void Daz_MailLink::signalReceivers(ConnectionStatus status) {
  _status = status;
  // Held for the whole loop, so a receiver cannot finish detaching, and be destroyed, while it is
  // being notified.
  MutexHold hold(_queueMutex);
  for (SignalReceiver* receiver : _receivers) receiver->Notify(status);
}

void Daz_MailLink::makeConnection(const std::string& host, uint16_t port, const std::string& user,
                                  const std::string& password) {
  // A connect over an open state closes that one first, so receivers get ConnectionClosed before
  // the new outcome.
  if (HasOpenState()) closeConnection();

  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  // Limits the lookup to IPv4. The sockaddr_in and the INET_ADDRSTRLEN buffer below depend on it.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  char portText[16];
  std::snprintf(portText, sizeof(portText), "%i", static_cast<int>(port));
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), portText, &hints, &found) != 0 || !found) {
    if (found) freeaddrinfo(found);
    signalReceivers(ConnectingFailed);
    return;
  }
  // Read once, so a SetTimeout during the connect does not give its steps different limits.
  const uint32_t timeoutMs = _timeoutMs;
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  bool connected = false;
  if (s != INVALID_SOCKET) {
    const timeval tv = Milliseconds(timeoutMs);
    connected = setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&tv), sizeof(tv)) != SOCKET_ERROR &&
                setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&tv), sizeof(tv)) != SOCKET_ERROR &&
                ConnectWithin(s, found->ai_addr, static_cast<socklen_t>(found->ai_addrlen), timeoutMs);
  }
  freeaddrinfo(found);

  // The local address names this client in the greeting.
  char local[INET_ADDRSTRLEN] = {0};
  if (connected) {
    // The local address is settled only once the socket is connected. Failing to read it counts as
    // a failed connect.
    sockaddr_in address;
    socklen_t size = sizeof(address);
    connected = getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != SOCKET_ERROR &&
                inet_ntop(AF_INET, &address.sin_addr, local, sizeof(local)) != nullptr;
  }
  if (!connected) {
    // No Wire owns the socket yet, so it has to be closed by hand.
    if (s != INVALID_SOCKET) closesocket(s);
    signalReceivers(ConnectingFailed);
    return;
  }

  _wire.reset(new Wire(s, timeoutMs));
  const ConnectionStatus status = _wire->session.Open(local, user, password);
  if (status != Connected) _wire.reset();
  signalReceivers(status);
}

// Without an open state this does nothing, so a second close in a row signals nothing.
void Daz_MailLink::closeConnection() {
  if (!HasOpenState()) return;
  _wire.reset();
  signalReceivers(ConnectionClosed);
}

void Daz_MailLink::sendMail(const Smtp::Mail& mail) {
  const int status = _status.load();
  // In the other states the mail is dropped without a status. SendingMailFailed passes, so one
  // refused mail does not block the next; if the wire was dropped as broken, each further mail
  // reports SendingMailFailed until a new connect.
  if (status != Connected && status != MailSent && status != SendingMailFailed) return;
  const ConnectionStatus result = _wire ? _wire->session.Send(mail) : SendingMailFailed;
  // A reply that never came may still arrive: no later command must take it as its own.
  if (_wire && _wire->session.Broken()) _wire.reset();
  signalReceivers(result);
}

// ---------------------------------------------------------------------------------------
// Entry points

CHANNEL_PLUGIN_ENTRY(Daz_MailLink, "MailLink", Daz_MailLink::TypeGuid(), Daz_MailLink::TypeGuid())
