// The core library's process manager and the wrapper of one process handle it holds.
//
// A HandleProcess registers with the engine's manager when it is made; the manager owns it
// from then on. Deleting the wrapper ends the process, waits for it, closes the handle and
// unregisters it. Release gives up the creator's claim only: the wrapper stays with the
// manager and the process runs on until the wrapper is deleted, the manager is reset or
// destroyed, or the core library unloads.
#pragma once
#include <mutex>
#include <vector>

#include "CoreRef.h"
#include "windows.h"

namespace Core {

class WinAPIManager;

class CORE_EXPORT HandleProcess : public RefSupport {
 public:
  // Takes the handle over; the creator holds one claim.
  explicit HandleProcess(HANDLE process);
  ~HandleProcess() override;
  HandleProcess(const HandleProcess&) = delete;
  HandleProcess& operator=(const HandleProcess&) = delete;

  HANDLE GetHandle() const { return _process; }
  void AddRef();
  // The claims left; the wrapper is not deleted when none are.
  unsigned Release();
  unsigned GetClaimCount() const;

 private:
  friend class WinAPIManager;
  HANDLE _process;
  unsigned _claims = 1;
  WinAPIManager* _manager = nullptr;  // null once the manager has let it go
};

class CORE_EXPORT WinAPIManager {
 public:
  WinAPIManager() = default;
  // Deletes what it still holds.
  ~WinAPIManager();
  WinAPIManager(const WinAPIManager&) = delete;
  WinAPIManager& operator=(const WinAPIManager&) = delete;

  // Deletes every live process wrapper, which ends its process.
  void Reset();
  unsigned GetProcessCount() const;
  bool Holds(const HandleProcess* process) const;

 private:
  friend class HandleProcess;
  void Register(HandleProcess* process);
  void Unregister(HandleProcess* process);

  mutable std::mutex _lock;
  std::vector<HandleProcess*> _processes;
};

}  // namespace Core
