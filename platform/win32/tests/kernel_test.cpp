/*
 * Checks the Win32 events, waits, threads, mutexes, interlocked operations, system calls and
 * clocks against real threads and the host's own thread calls. Thread bodies receive a pointer to
 * a struct on the test's stack, so a test must see its threads finish with it before returning.
 * Handshakes through events, not sleeps, put the threads in order. The processor count, the frozen
 * counter and the refused creation are set through process-wide hooks, and the tests that use them
 * leave them switched off or used up.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "mmsystem.h"
#include "windows.h"

namespace {

// Every wait in these tests is bounded: a fault fails the test instead of hanging it.
constexpr DWORD kBound = 10000;

// One instance is shared by all waiters of a test.
struct EventWaiter {
  HANDLE event;
  HANDLE passed;  // auto-reset, set once per waiter that got through
  volatile LONG count;
};

// The count rises before passed is set, so a test that has waited on passed reads a count that
// includes this thread. A timed-out wait ends with code 1, which JoinAll reports.
DWORD WINAPI WaitThenCount(LPVOID p) {
  auto* w = static_cast<EventWaiter*>(p);
  if (WaitForSingleObject(w->event, kBound) != WAIT_OBJECT_0) return 1;
  InterlockedIncrement(&w->count);
  SetEvent(w->passed);
  return 0;
}

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void.
std::vector<HANDLE> StartThreads(int n, LPTHREAD_START_ROUTINE fn, LPVOID p) {
  std::vector<HANDLE> threads;
  for (int i = 0; i < n; ++i) {
    HANDLE h = CreateThread(nullptr, 0, fn, p, 0, nullptr);
    EXPECT_NE(h, nullptr);
    threads.push_back(h);
  }
  return threads;
}

// Takes over the handles and closes them. A failed ASSERT here leaves only this function, so the
// calling test goes on.
void JoinAll(const std::vector<HANDLE>& threads, DWORD expectedCode = 0) {
  ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, kBound),
            WAIT_OBJECT_0);
  for (HANDLE h : threads) {
    // A start value that no thread body here returns, so a call that does not write the code is
    // noticed.
    DWORD code = 1234;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, expectedCode);
    EXPECT_TRUE(CloseHandle(h));
  }
}

// Three waiters and three rounds: each signal must let exactly one through. Waiting on passed
// before the next round keeps two signals from merging into one.
TEST(Events, AutoResetReleasesOneWaiterPerSet) {
  EventWaiter w{CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr), 0};
  std::vector<HANDLE> threads = StartThreads(3, WaitThenCount, &w);
  for (LONG round = 1; round <= 3; ++round) {
    ASSERT_TRUE(SetEvent(w.event));
    ASSERT_EQ(WaitForSingleObject(w.passed, kBound), WAIT_OBJECT_0);
    // The waiter that passed took the signal with it.
    EXPECT_EQ(w.count, round);
    // A wait of 0 only tests the state; a signal left over here would release a second waiter.
    EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_TIMEOUT);
  }
  JoinAll(threads);
  CloseHandle(w.event);
  CloseHandle(w.passed);
}

// The event is created set, so the first wait succeeds with no SetEvent and uses up the signal.
TEST(Events, AutoResetWithoutWaiterStaysSetForOneWait) {
  HANDLE e = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  SetEvent(e);  // signals do not add up
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

// A thread that reaches its wait only after SetEvent gets through as well, so the test needs no
// handshake before it. The total is read from count, because several signals on the auto-reset
// passed can merge.
TEST(Events, ManualResetReleasesEveryWaiterAndStaysSet) {
  EventWaiter w{CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr), 0};
  std::vector<HANDLE> threads = StartThreads(4, WaitThenCount, &w);
  ASSERT_TRUE(SetEvent(w.event));
  JoinAll(threads);
  EXPECT_EQ(w.count, 4);
  EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_OBJECT_0);
  // The second wait shows that the first one took nothing.
  EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(w.event));
  EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_TIMEOUT);
  CloseHandle(w.event);
  CloseHandle(w.passed);
}

TEST(Waits, TimeoutOnUnsignalledObjectWaitsAtLeastTheTime) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
  // Only a lower bound is checked, since a busy machine may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  HANDLE both[2] = {e, CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  // Neither event is set, so waiting for one and waiting for both must each time out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
  CloseHandle(both[0]);
  CloseHandle(both[1]);
}

// Covers closed and null handles, an empty list, a repeated handle, a list that is too long and an
// object of the wrong kind. Each call must fail rather than wait.
TEST(Waits, BadArgumentsFail) {
  HANDLE e = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The handle is already closed, so a second close is refused.
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_FALSE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);

  HANDLE f = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(0, &f, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE twice[2] = {f, f};
  // The event is set, so the wait would succeed at once if the repeated handle were accepted.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  // One handle more than the limit.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, f);
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0), WAIT_FAILED);
  // A mutex is no event.
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(m));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(f);
  CloseHandle(m);
}

TEST(Waits, AnyTakesTheLowestSignalledIndexOnly) {
  HANDLE e[3] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr),
                 CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  SetEvent(e[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(e[1]);
  SetEvent(e[2]);
  // Events 1 and 2 are both set; the lower index is reported although event 2 was also ready.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  // Only the returned event was reset.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE h : e) CloseHandle(h);
}

struct AllWait {
  HANDLE events[2];
  HANDLE started;
};

// Started is set just before the wait, so the test may set the second event before or after the
// wait begins. Both orders work, as an auto-reset event keeps its signal until a wait takes it.
DWORD WINAPI WaitAllThread(LPVOID p) {
  auto* a = static_cast<AllWait*>(p);
  SetEvent(a->started);
  return WaitForMultipleObjects(2, a->events, TRUE, kBound);
}

TEST(Waits, AllWaitsForEveryObjectAndTakesThemTogether) {
  AllWait a{{CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)},
            CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  SetEvent(a.events[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, a.events, TRUE, 0), WAIT_TIMEOUT);
  // A wait for all that fails takes nothing.
  EXPECT_EQ(WaitForMultipleObjects(2, a.events, FALSE, 0), WAIT_OBJECT_0);
  // Set again because the wait for any just before took the signal.
  SetEvent(a.events[0]);

  HANDLE t = CreateThread(nullptr, 0, WaitAllThread, &a, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(a.started, kBound), WAIT_OBJECT_0);
  SetEvent(a.events[1]);
  ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  // Both auto-reset events were consumed.
  EXPECT_EQ(WaitForMultipleObjects(2, a.events, FALSE, 0), WAIT_TIMEOUT);
  CloseHandle(t);
  CloseHandle(a.events[0]);
  CloseHandle(a.events[1]);
  CloseHandle(a.started);
}

// The pointer carries a plain number, which comes back as the exit code.
DWORD WINAPI ReturnParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

// Follows one thread from suspended to ended. Until it is resumed, its exit code reads
// STILL_ACTIVE and a wait on it times out.
TEST(Threads, SuspendedThreadRunsOnResumeAndSignalsItsEnd) {
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(42), CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), id);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  // The result is the suspend count before the call: 1 for the suspended thread, and 0 below once
  // it has ended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(ResumeThread(t), 0u);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // An ended thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(t));
  // A thread without a start routine is refused.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

struct Gate {
  HANDLE go;
  HANDLE done;
};

DWORD WINAPI WaitGoThenDone(LPVOID p) {
  auto* g = static_cast<Gate*>(p);
  if (WaitForSingleObject(g->go, kBound) != WAIT_OBJECT_0) return 1;
  SetEvent(g->done);
  return 0;
}

// The thread cannot get past go until after the close, so the handle is certain to be closed while
// the thread runs. Done then proves that it went on, while the handle itself no longer works.
TEST(Threads, HandleClosedWhileRunningLeavesTheThreadRunning) {
  Gate g{CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr)};
  HANDLE t = CreateThread(nullptr, 0, WaitGoThenDone, &g, 0, nullptr);
  ASSERT_TRUE(CloseHandle(t));
  SetEvent(g.go);
  EXPECT_EQ(WaitForSingleObject(g.done, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
  CloseHandle(g.go);
  CloseHandle(g.done);
}

struct Named {
  HANDLE go;
  char name[32];
  int nice;
};

// Waits for go first, so that the name and priority set by the test are in place before they are
// read. Linux keeps a nice value for each thread, so the thread id with PRIO_PROCESS reads this
// thread's own.
DWORD WINAPI ReportNameAndNice(LPVOID p) {
  auto* n = static_cast<Named*>(p);
  if (WaitForSingleObject(n->go, kBound) != WAIT_OBJECT_0) return 1;
  pthread_getname_np(pthread_self(), n->name, sizeof(n->name));
  n->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()));
  return 0;
}

// Names one thread by handle while it is suspended and the other by id while it is held at its
// gate.
TEST(Threads, NamesAreCutToFifteenCharacters) {
  Named n{CreateEvent(nullptr, TRUE, FALSE, nullptr), {}, 0};
  DWORD id = 0;
  HANDLE a = CreateThread(nullptr, 0, ReportNameAndNice, &n, CREATE_SUSPENDED, &id);
  EXPECT_TRUE(SetThreadName(a, "SwellMaker::generatorWorkerThread()"));
  ResumeThread(a);
  SetEvent(n.go);
  ASSERT_EQ(WaitForSingleObject(a, kBound), WAIT_OBJECT_0);
  // Linux thread names have room for 15 characters and a null: "SwellMaker" is 10, "::" makes 12
  // and "gen" 15.
  EXPECT_STREQ(n.name, "SwellMaker::gen");
  CloseHandle(a);

  Named m{CreateEvent(nullptr, TRUE, FALSE, nullptr), {}, 0};
  HANDLE b = CreateThread(nullptr, 0, ReportNameAndNice, &m, 0, &id);
  EXPECT_TRUE(SetThreadName(id, "short"));
  SetEvent(m.go);
  ASSERT_EQ(WaitForSingleObject(b, kBound), WAIT_OBJECT_0);
  EXPECT_STREQ(m.name, "short");
  // The thread has ended: its id names nothing any more.
  EXPECT_FALSE(SetThreadName(id, "late"));
  // A null name is refused even though the handle is still open.
  EXPECT_FALSE(SetThreadName(b, nullptr));
  CloseHandle(b);
  CloseHandle(n.go);
  CloseHandle(m.go);
}

// Expected values are relative to the nice value the process started with, capped at 19: a base of
// 0 gives 4 for LOWEST and 2 for BELOW_NORMAL, and a base of 18 gives 19 for both. Levels above
// normal are stored and read back but leave the nice value at the base.
TEST(Threads, EveryPriorityLevelSucceedsAndOnlyLowersTheNiceValue) {
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  struct Case {
    int level;
    int nice;
  };
  const Case cases[] = {
      {THREAD_PRIORITY_IDLE, 19},
      {THREAD_PRIORITY_LOWEST, std::min(19, base + 4)},
      {THREAD_PRIORITY_BELOW_NORMAL, std::min(19, base + 2)},
      {THREAD_PRIORITY_NORMAL, base},
      {THREAD_PRIORITY_ABOVE_NORMAL, base},
      {THREAD_PRIORITY_HIGHEST, base},
      {THREAD_PRIORITY_TIME_CRITICAL, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Named n{CreateEvent(nullptr, TRUE, FALSE, nullptr), {}, 0};
    // Created suspended, so the level is set before the thread body runs.
    HANDLE t = CreateThread(nullptr, 0, ReportNameAndNice, &n, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(t, c.level));
    EXPECT_EQ(GetThreadPriority(t), c.level);
    ResumeThread(t);
    SetEvent(n.go);
    ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
    EXPECT_EQ(n.nice, c.nice);
    // Also after the end, and back up from idle: the call succeeds.
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_HIGHEST));
    CloseHandle(t);
    CloseHandle(n.go);
  }
  // 5 is none of the defined levels, so it is refused.
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 5));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId())), base);
  // Puts the test thread back to normal for the tests that follow.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

struct Locker {
  HANDLE mutex;
  DWORD result;
};

// Tries once without waiting and gives the mutex back at once; ending as its owner would abandon
// it and change what later waits return.
DWORD WINAPI TryLock(LPVOID p) {
  auto* l = static_cast<Locker*>(p);
  l->result = WaitForSingleObject(l->mutex, 0);
  if (l->result == WAIT_OBJECT_0) ReleaseMutex(l->mutex);
  return 0;
}

// Ownership is recursive, so the owning thread could not see that the mutex is held; only another
// thread can.
DWORD TryLockFromAnotherThread(HANDLE mutex) {
  Locker l{mutex, 1234};
  HANDLE t = CreateThread(nullptr, 0, TryLock, &l, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
  CloseHandle(t);
  return l.result;
}

// Creation counts as the first hold and the two waits add two more, so three releases are needed.
// Another thread is still shut out after the second and gets in after the third; the fourth
// release fails.
TEST(Mutexes, OwnershipIsRecursive) {
  HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(TryLockFromAnotherThread(m), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(TryLockFromAnotherThread(m), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(TryLockFromAnotherThread(m), WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(m);
}

// Ends while still owning the mutex. The exit code is the result of the wait.
DWORD WINAPI LockAndEnd(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), kBound); }

TEST(Mutexes, ThreadEndingAsOwnerAbandonsTheMutex) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, LockAndEnd, m, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[2] = {e, m};
  // The mutex is at index 1, so the result is WAIT_ABANDONED_0 + 1. The wait still grants
  // ownership, which is why the release after it succeeds.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kBound), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(m));
  // Abandonment is reported once.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(t);
  CloseHandle(e);
  CloseHandle(m);
}

TEST(Mutexes, NamesOpenTheSameObject) {
  HANDLE a = CreateMutex(nullptr, FALSE, "win32-test-latch");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutex(nullptr, TRUE, "win32-test-latch");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Two handles to one object.
  ASSERT_NE(a, b);
  // The second creation did not take ownership; the first handle's object is the same.
  EXPECT_FALSE(ReleaseMutex(b));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(TryLockFromAnotherThread(b), WAIT_TIMEOUT);
  // Taken through one handle and released through the other, which works only if both reach the
  // same mutex.
  EXPECT_TRUE(ReleaseMutex(b));
  // The name belongs to a mutex, so an event cannot be created under it.
  EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, "win32-test-latch"), nullptr);
  CloseHandle(a);
  CloseHandle(b);
  // Closing the last handle freed the name, so this creation makes a new object and reports no
  // error.
  HANDLE c = CreateMutex(nullptr, FALSE, "win32-test-latch");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(c);
}

struct Contention {
  volatile LONG counter;
  volatile LONG added;
  volatile LONG spin;  // a lock built on compare-exchange
  long guarded;        // changed only under the spin lock
};

constexpr int kRounds = 20000;

// Each round adds 1 to counter in total, since the later decrement and increment cancel out, and
// adds 3 to added.
DWORD WINAPI Contend(LPVOID p) {
  auto* c = static_cast<Contention*>(p);
  for (int i = 0; i < kRounds; ++i) {
    InterlockedIncrement(&c->counter);
    InterlockedExchangeAdd(&c->added, 3);
    // Spins until this thread is the one that changes 0 to 1; the exchange below opens the lock
    // again.
    while (InterlockedCompareExchange(&c->spin, 1, 0) != 0) {
    }
    // A plain read and write on purpose: if two threads held the spin lock together, updates would
    // be lost and the total would fall short.
    c->guarded = c->guarded + 1;
    InterlockedExchange(&c->spin, 0);
    InterlockedDecrement(&c->counter);
    InterlockedIncrement(&c->counter);
  }
  return 0;
}

TEST(Interlocked, OperationsAreAtomicUnderContention) {
  Contention c{0, 0, 0, 0};
  std::vector<HANDLE> threads = StartThreads(8, Contend, &c);
  JoinAll(threads);
  // With 8 threads of 20000 rounds the totals are 160000 here, 480000 for added and 160000 for
  // guarded.
  EXPECT_EQ(c.counter, 8 * kRounds);
  EXPECT_EQ(c.added, 3 * 8 * kRounds);
  EXPECT_EQ(c.guarded, 8 * kRounds);
}

// Increment and decrement return the new value, while the exchange calls return the one before:
// adding -4 to 9 returns 9 and leaves 5.
TEST(Interlocked, ResultsAreTheNewOrThePreviousValue) {
  volatile LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, -4), 9);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 7, 4), 5);  // no match: unchanged
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 7, 5), 5);
  EXPECT_EQ(v, 7);
}

TEST(System, ProcessorCountOverride) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const DWORD real = info.dwNumberOfProcessors;
  EXPECT_GE(real, 1u);
  Win32SetProcessorCountOverride(1);
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwNumberOfProcessors, 1u);
  Win32SetProcessorCountOverride(7);
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwNumberOfProcessors, 7u);
  // Zero switches the override off, which also restores the real count for later tests.
  Win32SetProcessorCountOverride(0);
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwNumberOfProcessors, real);
}

TEST(System, AlignedAllocation) {
  for (size_t alignment : {1u, 8u, 16u, 64u, 4096u}) {
    void* p = _aligned_malloc(100, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    _aligned_free(p);
  }
  // 24 is not a power of two, and neither is 0, so both alignments are refused.
  EXPECT_EQ(_aligned_malloc(100, 24), nullptr);
  EXPECT_EQ(_aligned_malloc(100, 0), nullptr);
  _aligned_free(nullptr);
}

// The new thread starts at 0 although its creator holds 1234, and the creator's value survives the
// creation and the wait.
TEST(System, LastErrorIsPerThread) {
  SetLastError(1234);
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return GetLastError(); }, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(GetLastError(), 1234u);
  CloseHandle(t);
}

TEST(Threads, CreationRefusedOnceByTheTestHook) {
  Win32FailNextCreateThread(ERROR_NOT_ENOUGH_MEMORY);
  // Cleared first, so the error read below must come from the refused creation.
  SetLastError(0);
  auto body = [](LPVOID) -> DWORD { return 7; };
  EXPECT_EQ(CreateThread(nullptr, 0, body, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HANDLE t = CreateThread(nullptr, 0, body, nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr) << "only the next creation fails";
  ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
  CloseHandle(t);
}

TEST(System, FormatMessageGivesTheSystemText) {
  char* text = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // With ALLOCATE_BUFFER the call takes the address of the pointer and stores a new buffer in it,
  // which the caller frees with LocalFree. The returned length leaves out the terminating null.
  DWORD n = FormatMessageA(flags, nullptr, ERROR_NOT_ENOUGH_MEMORY, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<LPSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(n, std::string(text).size());
  EXPECT_EQ(std::string(text), "There is not enough memory to carry out this command.\r\n");
  EXPECT_EQ(LocalFree(text), nullptr);

  char small[8];
  // The text does not fit into 8 bytes, so the call returns 0 instead of a cut text.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_HANDLE, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  char room[128];
  EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_HANDLE, 0, room, sizeof room, nullptr), 0u);
  EXPECT_EQ(std::string(room), "The handle is not valid.\r\n");
  text = nullptr;
  // An unknown code gives no text and leaves the pointer null, so there is nothing to free.
  EXPECT_EQ(FormatMessageA(flags, nullptr, 999999u, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(text, nullptr);
}

TEST(Timers, ClocksAdvanceWithSleep) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_GT(frequency.QuadPart, 0);
  DWORD tick = GetTickCount();
  DWORD mm = timeGetTime();
  QueryPerformanceCounter(&before);
  Sleep(20);
  QueryPerformanceCounter(&after);
  // Multiplied by 1000 before the division, so that fractions of a second are not lost.
  EXPECT_GE((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 20);
  // One millisecond of slack is allowed for clocks that count whole milliseconds. The unsigned
  // difference stays right when the counter wraps.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - tick), 19u);
  EXPECT_GE(static_cast<DWORD>(timeGetTime() - mm), 19u);
  // The two halves must combine to the same 64-bit value.
  EXPECT_EQ(after.QuadPart, (static_cast<LONGLONG>(after.HighPart) << 32) | after.LowPart);
}

}  // namespace

// The freeze applies to the whole process, so the counter is thawed before the test ends. While it
// is frozen, two reads in a row give the same count, and advancing by 250 gives 1250.
TEST(Clocks, FrozenPerformanceCounterMovesOnlyWhenAdvanced) {
  Win32FreezePerformanceCounter(1000);
  LARGE_INTEGER a, b;
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  EXPECT_EQ(a.QuadPart, 1000);
  EXPECT_EQ(b.QuadPart, 1000);
  Win32AdvancePerformanceCounter(250);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  EXPECT_EQ(a.QuadPart, 1250);
  Win32ThawPerformanceCounter();
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  EXPECT_GT(a.QuadPart, 1250);
  // Compared with an earlier reading, because the count runs on through the whole process and
  // other tests may have slept too.
  const long before = Win32SleepCalls(1);
  Sleep(1);
  EXPECT_EQ(Win32SleepCalls(1), before + 1);
}
