// Kernel objects: the handle table, events, mutexes, threads and the waits on them.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_objects.h"
#include "windows.h"

namespace win32_detail {

// Never destroyed, because thread-local destructors may still need the lock and tables during
// exit.
Kernel& kernel() {
  static Kernel* k = new Kernel;
  return *k;
}

// The caller holds the lock. Values advance by 4 and are not reused. Registering one object twice
// gives two handles that share it, and each must be closed.
HANDLE Register(Kernel& k, std::shared_ptr<Object> object) {
  uintptr_t value = k.next;
  k.next += 4;
  k.handles.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

// The caller holds the lock. The returned reference keeps the object alive even if its handle is
// closed meanwhile.
std::shared_ptr<Object> Find(Kernel& k, HANDLE handle) {
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == k.handles.end() ? nullptr : it->second;
}

int ProcessNice() {
  static const int nice = [] {
    // A nice value of -1 is legal, so only errno can tell it from a failure; it must be cleared
    // first.
    errno = 0;
    int n = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno ? 0 : n;
  }();
  return nice;
}

}  // namespace win32_detail

using win32_detail::Kernel;
using win32_detail::Kind;
using win32_detail::Object;
using win32_detail::kernel;
using win32_detail::Register;
using win32_detail::ProcessNice;

namespace {

// A manual-reset event stays signalled until ResetEvent; otherwise the first successful wait
// clears it in Acquire.
struct Event : Object {
  Event(bool manual, bool initial) : Object(Kind::Event), manualReset(manual), signalled(initial) {}
  bool manualReset;
  bool signalled;
};

// While owned, count is at least 1 and the mutex appears once in the owner's tls.owned; while
// free, owner and count are both 0.
struct Mutex : Object {
  Mutex() : Object(Kind::Mutex) {}
  DWORD owner = 0;  // thread id, 0 when free
  DWORD count = 0;  // recursion depth of the owner
  bool abandoned = false;
};

}  // namespace

namespace win32_detail {
// Shared by the running thread and its handles. The new thread fills in tid and pthread itself
// before setting started; exitCode is final once ended is set.
struct Thread : Object {
  Thread() : Object(Kind::Thread) {}
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  pthread_t pthread{};
  DWORD tid = 0;
  bool started = false;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  int priority = THREAD_PRIORITY_NORMAL;
};
}  // namespace win32_detail

using win32_detail::Thread;

namespace {

// A pseudo-handle: it is not in the handle table, means whichever thread uses it, and needs no
// closing.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

struct ThreadState {
  ThreadState() : tid(static_cast<DWORD>(syscall(SYS_gettid))) {}
  // Covers threads not started by CreateThread. For the others ThreadMain has already done this,
  // and the list is empty.
  ~ThreadState() { AbandonOwned(); }

  // A thread that ends while owning mutexes frees them as abandoned.
  void AbandonOwned() {
    // No lock is needed for this check, since only the owning thread changes its list.
    if (owned.empty()) return;
    Kernel& k = kernel();
    std::lock_guard<std::mutex> guard(k.lock);
    for (auto& m : owned) {
      m->owner = 0;
      m->count = 0;
      m->abandoned = true;
    }
    owned.clear();
    // Waiters sleep on one shared condition, so they must be woken to notice that these mutexes
    // are free.
    k.changed.notify_all();
  }

  DWORD tid;
  std::shared_ptr<Thread> self;  // set on threads started by CreateThread
  int priority = THREAD_PRIORITY_NORMAL;  // of other threads
  std::vector<std::shared_ptr<Mutex>> owned;  // touched only by this thread, under the lock
};

thread_local ThreadState tls;

// Under the lock.
std::shared_ptr<Object> Lookup(Kernel& k, HANDLE handle) {
  // Null on a thread that CreateThread did not start, so callers treat the pseudo-handle as
  // invalid there unless they handle it first.
  if (handle == kCurrentThread) return tls.self;
  return win32_detail::Find(k, handle);
}

template <class T>
std::shared_ptr<T> LookupAs(Kernel& k, HANDLE handle, Kind kind) {
  return win32_detail::As<T>(Lookup(k, handle), kind);
}

// Tests without changing anything, so a wait for all objects can check every one before taking the
// first. The caller holds the lock.
bool Ready(const Object& object, DWORD self) {
  switch (object.kind) {
    case Kind::Event:
      return static_cast<const Event&>(object).signalled;
    case Kind::Mutex: {
      const Mutex& m = static_cast<const Mutex&>(object);
      // The owner finds its own mutex ready, which is what allows recursive locking.
      return m.owner == 0 || m.owner == self;
    }
    case Kind::Thread:
      return static_cast<const Thread&>(object).ended;
    case Kind::Process:
      return static_cast<const win32_detail::Process&>(object).ended;
    case Kind::ProcessThread:
      return false;
  }
  return false;
}

// Takes a ready object for the calling thread; true when it was an abandoned mutex.
bool Acquire(const std::shared_ptr<Object>& object, DWORD self) {
  switch (object->kind) {
    case Kind::Event: {
      Event& e = static_cast<Event&>(*object);
      // Consumes the signal of an auto-reset event, so one SetEvent lets one wait through.
      if (!e.manualReset) e.signalled = false;
      return false;
    }
    case Kind::Mutex: {
      auto m = std::static_pointer_cast<Mutex>(object);
      // Only the first acquisition records ownership; a recursive one just raises count, keeping a
      // single entry in tls.owned.
      if (m->count == 0) {
        m->owner = self;
        tls.owned.push_back(m);
      }
      ++m->count;
      bool abandoned = m->abandoned;
      // Cleared once reported, so only the first wait after the abandonment sees it.
      m->abandoned = false;
      return abandoned;
    }
    case Kind::Thread:
    case Kind::Process:
    case Kind::ProcessThread:
      return false;
  }
  return false;
}

// For a mutex just made and not yet visible to others; the caller holds the lock.
void TakeMutex(Mutex& m, const std::shared_ptr<Mutex>& sp) {
  m.owner = tls.tid;
  m.count = 1;
  tls.owned.push_back(sp);
}

// Creates an object, or opens the living one of the same name and kind.
template <class T, class Make>
HANDLE CreateNamed(LPCSTR name, Kind kind, Make make) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  if (name && *name) {
    auto it = k.names.find(name);
    if (it != k.names.end()) {
      // Names hold weak references, so a name does not keep its object alive. Once the last
      // reference is gone, the stale entry is removed and a new object is made.
      if (std::shared_ptr<Object> existing = it->second.lock()) {
        if (existing->kind != kind) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        // The caller gets another handle to the existing object. make is not run, so the requested
        // initial state or ownership has no effect.
        HANDLE h = Register(k, existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
      k.names.erase(it);
    }
  }
  // Runs under the lock, which TakeMutex relies on, and before the name is published.
  std::shared_ptr<T> object = make();
  if (name && *name) k.names[name] = object;
  HANDLE h = Register(k, object);
  // Set on success too, so that a caller can tell a new object from one reported with
  // ERROR_ALREADY_EXISTS.
  SetLastError(ERROR_SUCCESS);
  return h;
}

bool ValidPriority(int level) {
  switch (level) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
  }
  return false;
}

// Best effort: lowering a nice value needs a privilege this process normally lacks.
void ApplyNice(DWORD tid, int level) {
  int base = ProcessNice();
  // Levels above normal keep the process's own value. From a base of 0, below normal gives 2 and
  // lowest 4.
  int nice = base;
  if (level == THREAD_PRIORITY_IDLE) nice = 19;
  else if (level == THREAD_PRIORITY_LOWEST) nice = base + 4;
  else if (level == THREAD_PRIORITY_BELOW_NORMAL) nice = base + 2;
  // 19 is the weakest nice value: a base of 17 with lowest would give 21 and is capped.
  if (nice > 19) nice = 19;
  int saved = errno;
  // On Linux this affects the single thread with that id, not the whole process. Failure is
  // ignored, and errno is restored so that callers do not see it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
  errno = saved;
}

// Body of every thread from CreateThread: it publishes its identity, waits until it is resumed,
// runs the start routine and records the result.
void* ThreadMain(void* argument) {
  auto* carrier = static_cast<std::shared_ptr<Thread>*>(argument);
  // Takes over the reference made by CreateThread, so the Thread lives on even if all its handles
  // are closed.
  std::shared_ptr<Thread> t = std::move(*carrier);
  delete carrier;
  tls.self = t;
  Kernel& k = kernel();
  {
    std::unique_lock<std::mutex> guard(k.lock);
    t->tid = tls.tid;
    t->pthread = pthread_self();
    t->started = true;
    k.running[t->tid] = t.get();
    // Wakes CreateThread, which waits for started.
    k.changed.notify_all();
    // A suspended thread sleeps here until ResumeThread brings the count to 0; otherwise it goes
    // straight on.
    k.changed.wait(guard, [&] { return t->suspendCount == 0; });
  }
  DWORD result = t->start(t->parameter);
  // Done before ended is set, so whoever sees the thread end finds its mutexes already released.
  // It takes the lock itself and so must stay outside the block below.
  tls.AbandonOwned();
  {
    std::lock_guard<std::mutex> guard(k.lock);
    t->exitCode = result;
    t->ended = true;
    // running holds plain pointers, so the entry must go before the Thread can be freed and before
    // the system reuses the id.
    k.running.erase(t->tid);
    k.changed.notify_all();
  }
  tls.self.reset();
  return nullptr;
}

BOOL NameThread(pthread_t thread, const char* name) {
  // Linux allows 15 characters and a terminator and refuses longer names, so they are cut:
  // "background-loader" becomes "background-load".
  char shortName[16];
  size_t n = 0;
  for (; name[n] && n < sizeof(shortName) - 1; ++n) shortName[n] = name[n];
  shortName[n] = '\0';
  return pthread_setname_np(thread, shortName) == 0 ? TRUE : FALSE;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return CreateNamed<Event>(name, Kind::Event, [&] {
    return std::make_shared<Event>(manualReset != FALSE, initialState != FALSE);
  });
}

BOOL SetEvent(HANDLE event) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto e = LookupAs<Event>(k, event, Kind::Event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->signalled = true;
  // Every waiter is woken to check its own condition. For an auto-reset event the first to get the
  // lock takes the signal, and the others sleep again.
  k.changed.notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto e = LookupAs<Event>(k, event, Kind::Event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // No wake-up is needed, since clearing an event makes nothing ready.
  e->signalled = false;
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  return CreateNamed<Mutex>(name, Kind::Mutex, [&] {
    auto m = std::make_shared<Mutex>();
    if (initialOwner) TakeMutex(*m, m);
    return m;
  });
}

BOOL ReleaseMutex(HANDLE mutex) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto m = LookupAs<Mutex>(k, mutex, Kind::Mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only the owning thread may release; a free mutex fails here as well.
  if (m->owner != tls.tid || m->count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // A mutex taken three times is freed by the third release; the earlier ones only lower the
  // count.
  if (--m->count == 0) {
    m->owner = 0;
    for (auto it = tls.owned.begin(); it != tls.owned.end(); ++it) {
      if (*it == m) {
        // Otherwise the thread's end would mark a mutex it no longer owns as abandoned.
        tls.owned.erase(it);
        break;
      }
    }
    k.changed.notify_all();
  }
  return TRUE;
}

// Checks the objects under the lock and sleeps on the shared condition between checks, until they
// can be taken or the time runs out.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Kernel& k = kernel();
  std::unique_lock<std::mutex> guard(k.lock);
  // These references keep the objects alive if another thread closes a handle during the wait.
  std::vector<std::shared_ptr<Object>> held(count);
  for (DWORD i = 0; i < count; ++i) {
    held[i] = Lookup(k, objects[i]);
    if (!held[i] || held[i]->kind == Kind::ProcessThread) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll) {
      for (DWORD j = 0; j < i; ++j) {
        // Compares objects, not handles, so two handles to one object are also refused when
        // waiting for all.
        if (held[j] == held[i]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
  }
  const DWORD self = tls.tid;
  // Fixed once, so wake-ups caused by unrelated objects do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (waitAll) {
      bool all = true;
      for (auto& o : held) all = all && Ready(*o, self);
      // Nothing is taken until everything is ready, so a waiting thread never holds part of the
      // set.
      if (all) {
        DWORD result = WAIT_OBJECT_0;
        for (DWORD i = 0; i < count; ++i) {
          // All objects are acquired, but the first abandoned one decides the result: if objects 1
          // and 2 were abandoned, it is WAIT_ABANDONED_0 + 1.
          if (Acquire(held[i], self) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
        }
        return result;
      }
    } else {
      // The lowest ready index wins, and only that object is taken.
      for (DWORD i = 0; i < count; ++i) {
        if (Ready(*held[i], self)) {
          return (Acquire(held[i], self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
      }
    }
    if (milliseconds == INFINITE) {
      k.changed.wait(guard);
    } else {
      // Tested after the objects, so a time-out of 0 still checks them once and can succeed.
      if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
      k.changed.wait_until(guard, deadline);
    }
  }
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE object) {
  if (object == kCurrentThread || object == GetCurrentProcess()) return TRUE;
  // Declared before the guard and therefore destroyed after it, so an object's destructor does not
  // run under the lock.
  std::shared_ptr<Object> released;
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(object));
  if (it == k.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only this handle's reference goes. Other handles, waits and a running thread keep the object
  // alive.
  released = std::move(it->second);
  k.handles.erase(it);
  return TRUE;
}

namespace {
std::atomic<DWORD> failNextCreateThread{0};
}  // namespace

void Win32FailNextCreateThread(DWORD lastError) { failNextCreateThread.store(lastError); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  // Reading the hook also clears it, so a single call fails; 0 means no failure is requested.
  if (DWORD refused = failNextCreateThread.exchange(0)) {
    SetLastError(refused);
    return nullptr;
  }
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<Thread>();
  t->start = start;
  t->parameter = parameter;
  t->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  // A separate reference for the new thread. ThreadMain frees the carrier, or the failure branch
  // below does if no thread was created.
  auto* carrier = new std::shared_ptr<Thread>(t);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nobody joins these threads; waits look at ended instead.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t pthread;
  int rc = pthread_create(&pthread, &attributes, ThreadMain, carrier);
  (void)pthread;  // the thread records its own
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete carrier;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Kernel& k = kernel();
  std::unique_lock<std::mutex> guard(k.lock);
  // Wait for the thread's id, so that it is known before the thread is resumed or named.
  k.changed.wait(guard, [&] { return t->started; });
  if (threadId) *threadId = t->tid;
  return Register(k, t);
}

DWORD ResumeThread(HANDLE thread) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto t = LookupAs<Thread>(k, thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  // The previous count is returned, so 1 means this call let the thread run and 0 that it was not
  // suspended.
  DWORD previous = t->suspendCount;
  if (previous > 0 && --t->suspendCount == 0) k.changed.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto t = LookupAs<Thread>(k, thread, Kind::Thread);
  if (!t || !exitCode) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->ended ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetCurrentThreadId() { return tls.tid; }

HANDLE GetCurrentThread() { return kCurrentThread; }

DWORD GetThreadId(HANDLE thread) {
  // Answered without the table, so it also works on threads that CreateThread did not start.
  if (thread == kCurrentThread) return tls.tid;
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto t = LookupAs<Thread>(k, thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->tid;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  // Such a thread has no Thread object, so its level is kept in its thread-local state, where
  // GetThreadPriority reads it back.
  if (thread == kCurrentThread && !tls.self) {
    tls.priority = priority;
    ApplyNice(tls.tid, priority);
    return TRUE;
  }
  auto t = LookupAs<Thread>(k, thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stored whatever the system allows, so GetThreadPriority returns the level requested.
  t->priority = priority;
  // Until it has ended the thread exists, so its id cannot name another thread.
  if (!t->ended) ApplyNice(t->tid, priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  if (thread == kCurrentThread && !tls.self) return tls.priority;
  auto t = LookupAs<Thread>(k, thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return t->priority;
}

BOOL SetThreadName(HANDLE thread, const char* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (thread == kCurrentThread) return NameThread(pthread_self(), name);
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  auto t = LookupAs<Thread>(k, thread, Kind::Thread);
  // ended is set under this same lock, so a thread found running here cannot finish, and its
  // pthread handle stays usable, until the name is set.
  if (!t || t->ended) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return NameThread(t->pthread, name);
}

BOOL SetThreadName(DWORD threadId, const char* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An id of -1 means the calling thread, as does its own id, whether or not CreateThread started
  // it.
  if (threadId == static_cast<DWORD>(-1) || threadId == tls.tid) {
    return NameThread(pthread_self(), name);
  }
  Kernel& k = kernel();
  std::lock_guard<std::mutex> guard(k.lock);
  // Other threads are found only between their start and end in ThreadMain.
  auto it = k.running.find(threadId);
  if (it == k.running.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return NameThread(it->second->pthread, name);
}
