// The kernel's handle table, shared by the files that add kinds of objects to it.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "windows.h"

namespace win32_detail {

enum class Kind { Event, Mutex, Thread, Process, ProcessThread };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
};

// A child process: signalled once it has ended and been reaped.
struct Process : Object {
  Process() : Object(Kind::Process) {}
  pid_t pid = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;  // by TerminateProcess, whose code is the exit code
  DWORD terminateCode = 0;
  Win32ProcessStart start{};
};

// The handle of a child's first thread: it can only be closed.
struct ProcessThread : Object {
  ProcessThread() : Object(Kind::ProcessThread) {}
};

struct Thread;

// One lock and one condition guard the state of every object, so that a wait on several
// objects sees and takes them together.
struct Kernel {
  std::mutex lock;
  std::condition_variable changed;
  std::map<uintptr_t, std::shared_ptr<Object>> handles;
  std::map<std::string, std::weak_ptr<Object>> names;
  std::map<DWORD, Thread*> running;  // threads from CreateThread, by id, until they end
  uintptr_t next = 0x1000;
};

// Never destroyed: detached threads may still use it while the process exits.
Kernel& kernel();

// Under the lock.
HANDLE Register(Kernel& k, std::shared_ptr<Object> object);
std::shared_ptr<Object> Find(Kernel& k, HANDLE handle);

// The object if it is of that kind, else null.
template <class T>
std::shared_ptr<T> As(std::shared_ptr<Object> object, Kind kind) {
  if (!object || object->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}

// The nice value of this process when it started.
int ProcessNice();

}  // namespace win32_detail
