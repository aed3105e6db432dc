// One connection to a mail server. Other channels drive it through the exported members;
// every request becomes a task that the connection's worker thread runs in order, so the
// host thread never waits for the network. Outcomes reach listeners through SignalReceiver.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <set>
#include <string>

#include "ConnectionStatus.h"
#include "PluginExport.h"
#include "SmtpDialogue.h"
#include "VaraRavu.h"
#include "windows.h"

class Daz_MailEnclosure;
class Daz_MailLink;

// The statuses one listener has not taken yet, filled by the connection's worker.
class PLUGIN_EXPORT SignalReceiver {
 public:
  SignalReceiver();
  // Detaches from the connection it is still attached to.
  ~SignalReceiver();
  SignalReceiver(const SignalReceiver&) = delete;
  SignalReceiver& operator=(const SignalReceiver&) = delete;

  void Notify(ConnectionStatus status);
  // The oldest status; call only when not Empty (an empty queue gives ConnectionClosed).
  ConnectionStatus Pop();
  bool Empty();
  // The connection this receiver is attached to: null when detached, and cleared by a
  // connection that is destroyed, so a listener never reaches a freed connection.
  Daz_MailLink* GetConnection() const { return _connection.load(); }

 private:
  friend class Daz_MailLink;
  HANDLE _mutex;
  std::deque<ConnectionStatus> _values;
  std::atomic<Daz_MailLink*> _connection{nullptr};
};

class PLUGIN_EXPORT Daz_MailLink : public R3o_Channel {
 public:
  // 772F2615-D0EF-42EE-96CB-76843670BBC5
  static GUID TypeGuid() { return {0x772F2615, 0xD0EF, 0x42EE, {0x96, 0xCB, 0x76, 0x84, 0x36, 0x70, 0xBB, 0xC5}}; }

  Daz_MailLink();
  // Lets the task in hand finish, discards the queued ones, closes the connection and tells
  // every attached receiver that this connection is gone.
  ~Daz_MailLink() override;
  Daz_MailLink(const Daz_MailLink&) = delete;
  Daz_MailLink& operator=(const Daz_MailLink&) = delete;

  void DoDependencyInit(R3o_List* list) override;

  // Each returns at once; the work happens on the worker.
  void MakeConnection(const std::string& host, uint16_t port, const std::string& user,
                      const std::string& password);
  void CloseConnection();
  // Reads the four texts of every attachment here, on the caller's thread: the worker never
  // touches a scene channel.
  void SendMail(const std::string& sender, const std::string& recipients, const std::string& subject,
                const std::string& body, const std::queue<Daz_MailEnclosure*>& attachments);
  ConnectionStatus GetStatus() const { return static_cast<ConnectionStatus>(_status.load()); }
  // Milliseconds the connect and each reply may take (kReplyTimeoutMs, 15 s); tests set it
  // short. Taken by the next connect.
  void SetTimeout(uint32_t milliseconds) { _timeoutMs = milliseconds; }

  // A set: attaching twice keeps one entry.
  void AttachReceiver(SignalReceiver* receiver);
  void DetachReceiver(SignalReceiver* receiver);

 protected:
  class Task {
   public:
    explicit Task(Daz_MailLink* connection) : _connection(connection) {}
    virtual ~Task() = default;
    virtual void Run() = 0;

   protected:
    Daz_MailLink* _connection;
  };
  class ConnectTask;
  class CloseTask;
  class SendTask;

  void BackgroundThread();
  void addTaskToQueue(Task* task);
  void signalReceivers(ConnectionStatus status);
  void makeConnection(const std::string& host, uint16_t port, const std::string& user,
                      const std::string& password);
  void closeConnection();
  void sendMail(const Smtp::Mail& mail);

 private:
  struct Wire;
  static DWORD WINAPI ThreadStart(LPVOID connection);
  bool HasOpenState() const;

  std::atomic<int> _status{ConnectionClosed};
  std::atomic<uint32_t> _timeoutMs{Smtp::kReplyTimeoutMs};
  std::unique_ptr<Wire> _wire;  // the socket and its session; worker only
  std::deque<Task*> _tasks;
  HANDLE _queueMutex;
  HANDLE _wakeEvent;
  HANDLE _thread = nullptr;
  std::atomic<bool> _keepRunning{false};
  std::atomic<bool> _workerAlive{false};
  std::set<SignalReceiver*> _receivers;
  bool _winsock = false;
};
