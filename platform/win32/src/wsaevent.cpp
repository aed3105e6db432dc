// Network events over poll. An event object is a flag and an eventfd: the eventfd wakes a
// thread that waits on the event (a set, or a socket record that needs looking at again).
// Socket records live in one table under one lock; a waiting thread polls the sockets
// selected on its events and records what it finds.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "winsock2.h"
#include "wsaevent_hooks.h"

#undef send
#undef recv
#undef bind

namespace {

// The flag is the state that waits report; the eventfd only makes a poll return. A readable
// eventfd therefore does not mean that the event is set.
struct EventObject {
  int wakeFd = -1;
  bool signalled = false;
};

// Poll reports a condition for as long as it lasts, while a network event is recorded once. The
// armed flags bridge the two: each falls when its condition is found and rises again after a
// receive or a blocked send.
struct SocketRecord {
  // Not owned. It turns null when the event is closed, while the record stays.
  EventObject* event = nullptr;
  long mask = 0;
  long recorded = 0;
  int errors[FD_MAX_EVENTS] = {};
  bool readArmed = true;
  bool writeArmed = true;
  bool closeReported = false;
};

// Guards both tables and the objects in them. It is not held during the blocking poll.
std::mutex tableLock;
std::set<EventObject*> events;
std::map<SOCKET, SocketRecord> sockets;
// The number of entries in sockets, changed under the lock but read without it, so socket calls
// skip the lock while nothing is selected.
std::atomic<int> selectedCount{0};
std::atomic<long> wakeups{0};

// The eventfd stays readable until drained, so a kick sent before the poll starts is not lost. A
// failed write can be ignored when the counter is full, as the descriptor is readable then anyway.
void Kick(EventObject* e) {
  uint64_t one = 1;
  ssize_t n = write(e->wakeFd, &one, sizeof(one));
  (void)n;
}

// One read takes the whole count, however many kicks came. The descriptor is non-blocking, so an
// empty one returns at once.
void Drain(EventObject* e) {
  uint64_t value;
  ssize_t n = read(e->wakeFd, &value, sizeof(value));
  (void)n;
}

// Compares the pointer value only, so a closed or foreign handle is rejected without being
// dereferenced. The caller holds the table lock.
EventObject* Find(WSAEVENT handle) {
  auto* e = static_cast<EventObject*>(handle);
  return events.count(e) ? e : nullptr;
}

// Goes through errno to reuse the error table behind WSAGetLastError, and leaves errno changed.
// Passing errno itself works because the argument is copied before errno is cleared.
int MapError(int error) {
  WSASetLastError(0);
  errno = error;
  return WSAGetLastError();
}

// The bit number serves both as the shift for the mask and as the index into errors. Events
// outside the mask are dropped, and the event is kicked only when it changes to set.
void Record(SocketRecord& r, int bit, int error) {
  if (!(r.mask & (1L << bit))) return;
  r.recorded |= 1L << bit;
  r.errors[bit] = error;
  if (r.event && !r.event->signalled) {
    r.event->signalled = true;
    Kick(r.event);
  }
}

// What poll found on a socket, turned into events. Called under the table lock.
void Evaluate(SOCKET s, SocketRecord& r, short revents) {
  if (r.closeReported) return;
  if (revents & POLLNVAL) return;
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    char byte;
    // Peeking at one byte tells waiting data, an orderly end and an error apart, and leaves the
    // data for the program's own receive.
    ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
      if (r.readArmed) {
        r.readArmed = false;
        Record(r, FD_READ_BIT, 0);
      } else if (revents & POLLHUP) {
        // Shut down here while unread data waits: the wait on it ends.
        r.closeReported = true;
        Record(r, FD_CLOSE_BIT, 0);
      }
    } else if (n == 0) {
      // Zero bytes mean that the stream has ended. The close is final for this record: later looks
      // return early until the socket is selected anew.
      r.closeReported = true;
      Record(r, FD_CLOSE_BIT, 0);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      // The excluded errors only mean that there is nothing to read now, so nothing is recorded.
      r.closeReported = true;
      Record(r, FD_CLOSE_BIT, errno == ECONNRESET || errno == EPIPE ? WSAECONNRESET : MapError(errno));
    }
  }
  if ((revents & POLLOUT) && r.writeArmed && !r.closeReported) {
    r.writeArmed = false;
    Record(r, FD_WRITE_BIT, 0);
  }
}

// Reading is polled even when FD_READ was not asked for, because a close is found through the same
// look. Poll reports hang-ups and errors even with an interest of 0.
short Interest(const SocketRecord& r) {
  short interest = 0;
  if (r.readArmed) interest |= POLLIN;
  if (r.writeArmed && (r.mask & FD_WRITE)) interest |= POLLOUT;
  return interest;
}

// One look at the socket without waiting.
void Refresh(SOCKET s, SocketRecord& r) {
  pollfd p{s, Interest(r), 0};
  if (::poll(&p, 1, 0) > 0) Evaluate(s, r, p.revents);
}

}  // namespace

namespace win32_detail {

namespace {
// Arms a recorded event again and lets a waiting thread poll for it.
void Rearm(SOCKET s, bool SocketRecord::*armed) {
  // Read without the lock, which keeps plain sends and receives cheap while no socket is selected.
  if (selectedCount.load() == 0) return;
  std::lock_guard<std::mutex> hold(tableLock);
  auto it = sockets.find(s);
  if (it == sockets.end() || it->second.*armed) return;
  it->second.*armed = true;
  // The event is not set here. The waiter wakes, finds no signal and builds a new poll list that
  // includes the condition just armed.
  if (it->second.event) Kick(it->second.event);
}
}  // namespace

void WsaNoteReceive(SOCKET s) { Rearm(s, &SocketRecord::readArmed); }

void WsaNoteSendBlocked(SOCKET s) { Rearm(s, &SocketRecord::writeArmed); }

// Has to run before the descriptor is closed: the system may reuse the number at once, and the new
// socket would inherit this record. The kick makes a waiter drop the socket from its poll list.
void WsaForgetSocket(SOCKET s) {
  if (selectedCount.load() == 0) return;
  std::lock_guard<std::mutex> hold(tableLock);
  auto it = sockets.find(s);
  if (it == sockets.end()) return;
  if (it->second.event) Kick(it->second.event);
  sockets.erase(it);
  --selectedCount;
}

}  // namespace win32_detail

WSAEVENT WSACreateEvent() {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return WSA_INVALID_EVENT;
  auto* e = new EventObject;
  e->wakeFd = fd;
  std::lock_guard<std::mutex> hold(tableLock);
  events.insert(e);
  return e;
}

BOOL WSACloseEvent(WSAEVENT handle) {
  std::lock_guard<std::mutex> hold(tableLock);
  EventObject* e = Find(handle);
  if (!e) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  // Cleared before the delete, or a later Record or Rearm would follow a dangling pointer.
  for (auto& entry : sockets)
    if (entry.second.event == e) entry.second.event = nullptr;
  events.erase(e);
  close(e->wakeFd);
  delete e;
  return TRUE;
}

BOOL WSASetEvent(WSAEVENT handle) {
  std::lock_guard<std::mutex> hold(tableLock);
  EventObject* e = Find(handle);
  if (!e) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  if (!e->signalled) {
    e->signalled = true;
    Kick(e);
  }
  return TRUE;
}

// Leaves the eventfd alone; the next wait on the event drains what is left in it.
BOOL WSAResetEvent(WSAEVENT handle) {
  std::lock_guard<std::mutex> hold(tableLock);
  EventObject* e = Find(handle);
  if (!e) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  e->signalled = false;
  return TRUE;
}

// Replaces any earlier selection on the socket. A null handle with no events cancels it, and a
// null handle with events is an error. The socket is made non-blocking in either valid case and
// stays so after a cancel.
int WSAEventSelect(SOCKET s, WSAEVENT handle, long networkEvents) {
  if (s < 0 || fcntl(s, F_GETFD) < 0) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  std::lock_guard<std::mutex> hold(tableLock);
  EventObject* e = nullptr;
  if (handle || networkEvents != 0) {
    e = Find(handle);
    if (!e) {
      WSASetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
  }
  int mode = fcntl(s, F_GETFL);
  if (mode < 0 || fcntl(s, F_SETFL, mode | O_NONBLOCK) != 0) return SOCKET_ERROR;
  auto it = sockets.find(s);
  if (!e) {
    if (it != sockets.end()) {
      sockets.erase(it);
      --selectedCount;
    }
    return 0;
  }
  if (it == sockets.end()) {
    it = sockets.emplace(s, SocketRecord()).first;
    ++selectedCount;
  }
  SocketRecord& r = it->second;
  // A fresh record drops events not yet fetched and arms both conditions, so data that is already
  // waiting is found by the next look.
  r = SocketRecord();
  r.event = e;
  // Other event bits are dropped without an error.
  r.mask = networkEvents & (FD_READ | FD_WRITE | FD_CLOSE);
  // A thread already waiting on this event has a poll list without the socket; the kick makes it
  // build a new one.
  Kick(e);
  return 0;
}

// Each pass checks the flags, builds a poll list, polls without the lock and records what it
// found; the next pass then sees the flags. A successful wait does not reset an event.
DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable) {
  (void)alertable;
  if (count == 0 || count > WSA_MAXIMUM_WAIT_EVENTS || !handles) {
    WSASetLastError(WSAEINVAL);
    return WSA_WAIT_FAILED;
  }
  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == WSA_INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  std::vector<pollfd> fds;
  std::vector<SOCKET> polled;
  for (;;) {
    fds.clear();
    polled.clear();
    {
      std::lock_guard<std::mutex> hold(tableLock);
      std::vector<EventObject*> wanted;
      for (DWORD i = 0; i < count; ++i) {
        // Looked up on every pass, since another thread may close an event while this one polls.
        EventObject* e = Find(handles[i]);
        if (!e) {
          WSASetLastError(WSAEINVAL);
          return WSA_WAIT_FAILED;
        }
        wanted.push_back(e);
      }
      bool all = true;
      for (DWORD i = 0; i < count; ++i) {
        if (wanted[i]->signalled && !waitAll) return WSA_WAIT_EVENT_0 + i;
        all = all && wanted[i]->signalled;
      }
      if (waitAll && all) return WSA_WAIT_EVENT_0;
      for (EventObject* e : wanted) {
        // Drained after the flags were checked and under the same lock: any kick from here on
        // stays in the eventfd and ends the coming poll.
        Drain(e);
        fds.push_back(pollfd{e->wakeFd, POLLIN, 0});
      }
      // A socket whose close is reported is left out: its hang-up would end every poll.
      for (auto& entry : sockets) {
        bool mine = false;
        for (EventObject* e : wanted) mine = mine || entry.second.event == e;
        if (!mine || entry.second.closeReported) continue;
        fds.push_back(pollfd{entry.first, Interest(entry.second), 0});
        polled.push_back(entry.first);
      }
    }
    int timeout = -1;
    if (!forever) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) left = 0;
      timeout = static_cast<int>(left);
    }
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WSA_WAIT_FAILED;
    }
    if (ready == 0) {
      // The time left is rounded down to whole milliseconds, so poll can end early: with 10.4 ms
      // left it waits 10. Only the clock decides on a time-out.
      if (!forever && Clock::now() >= deadline) return WSA_WAIT_TIMEOUT;
      continue;
    }
    ++wakeups;
    std::lock_guard<std::mutex> hold(tableLock);
    // Event descriptors come first in fds: with 2 events and 3 sockets, first is 5 - 3 = 2, and
    // polled[0] belongs to fds[2].
    const size_t first = fds.size() - polled.size();
    for (size_t i = 0; i < polled.size(); ++i) {
      // The record may have been erased while the lock was free, so it is looked up again.
      auto it = sockets.find(polled[i]);
      if (it != sockets.end() && fds[first + i].revents) Evaluate(it->first, it->second, fds[first + i].revents);
    }
  }
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT handle, LPWSANETWORKEVENTS out) {
  if (!out) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (s < 0 || fcntl(s, F_GETFD) < 0) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  std::lock_guard<std::mutex> hold(tableLock);
  std::memset(out, 0, sizeof(*out));
  if (handle) {
    EventObject* e = Find(handle);
    if (!e) {
      WSASetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
    e->signalled = false;
  }
  auto it = sockets.find(s);
  if (it == sockets.end()) return 0;
  SocketRecord& r = it->second;
  // Looks once more so that conditions newer than the last wait are included, even if no thread
  // has waited at all.
  Refresh(s, r);
  out->lNetworkEvents = r.recorded;
  std::memcpy(out->iErrorCode, r.errors, sizeof(r.errors));
  // Each event is handed out once. The armed flags stay as they are, so unread data is not
  // reported again until a receive.
  r.recorded = 0;
  std::memset(r.errors, 0, sizeof(r.errors));
  // Recorded again at once would set the event that was just reset.
  if (handle && r.event == handle && r.event->signalled) r.event->signalled = false;
  return 0;
}

long Win32WsaWaitWakeups() { return wakeups.load(); }
