#include "CoreProcess.h"

#include <algorithm>

#include "CoreEngine.h"
#include "R3o_Channel.h"

namespace Core {

namespace {

// A killed process ends at once; the bound only keeps a wrapper's deletion from hanging on a
// process the system cannot end. Its handle is closed either way and the child still reaped.
constexpr DWORD kEndBound = 10000;

// The engine's manager, kept here so that the library's unloading ends what it still holds.
struct ManagerSlot {
  ~ManagerSlot() {
    WinAPIManager* last;
    {
      std::lock_guard<std::mutex> guard(lock);
      last = manager;
      manager = nullptr;
    }
    delete last;
  }
  std::mutex lock;
  WinAPIManager* manager = nullptr;
};

ManagerSlot& Slot() {
  static ManagerSlot slot;
  return slot;
}

}  // namespace

HandleProcess::HandleProcess(HANDLE process) : _process(process) {
  WinAPIManager* manager = CoreEngine::Instance().AtWinAPIManager();
  manager->Register(this);
}

HandleProcess::~HandleProcess() {
  if (_manager) _manager->Unregister(this);
  if (_process) {
    DWORD code = 0;
    if (GetExitCodeProcess(_process, &code) && code == STILL_ACTIVE) TerminateProcess(_process, 1);
    WaitForSingleObject(_process, kEndBound);
    CloseHandle(_process);
    _process = nullptr;
  }
}

void HandleProcess::AddRef() {
  std::lock_guard<std::mutex> guard(Slot().lock);
  ++_claims;
}

unsigned HandleProcess::Release() {
  std::lock_guard<std::mutex> guard(Slot().lock);
  if (_claims > 0) --_claims;
  return _claims;
}

unsigned HandleProcess::GetClaimCount() const {
  std::lock_guard<std::mutex> guard(Slot().lock);
  return _claims;
}

WinAPIManager::~WinAPIManager() { Reset(); }

void WinAPIManager::Reset() {
  // One at a time, outside the lock: a wrapper's deletion waits for its process.
  for (;;) {
    HandleProcess* process;
    {
      std::lock_guard<std::mutex> guard(_lock);
      if (_processes.empty()) return;
      process = _processes.back();
      _processes.pop_back();
      process->_manager = nullptr;
    }
    delete process;
  }
}

unsigned WinAPIManager::GetProcessCount() const {
  std::lock_guard<std::mutex> guard(_lock);
  return static_cast<unsigned>(_processes.size());
}

bool WinAPIManager::Holds(const HandleProcess* process) const {
  std::lock_guard<std::mutex> guard(_lock);
  return std::find(_processes.begin(), _processes.end(), process) != _processes.end();
}

void WinAPIManager::Register(HandleProcess* process) {
  std::lock_guard<std::mutex> guard(_lock);
  _processes.push_back(process);
  process->_manager = this;
}

void WinAPIManager::Unregister(HandleProcess* process) {
  std::lock_guard<std::mutex> guard(_lock);
  auto it = std::find(_processes.begin(), _processes.end(), process);
  if (it != _processes.end()) _processes.erase(it);
  process->_manager = nullptr;
}

WinAPIManager* CoreEngine::AtWinAPIManager() {
  ManagerSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  if (!slot.manager) slot.manager = new WinAPIManager;
  return slot.manager;
}

void CoreEngine::DestroyWinAPIManager() {
  ManagerSlot& slot = Slot();
  WinAPIManager* manager;
  {
    std::lock_guard<std::mutex> guard(slot.lock);
    manager = slot.manager;
    slot.manager = nullptr;
  }
  delete manager;
}

void CoreEngine::DoDependencyInit(R3o_Channel* channel, R3o_List* list) {
  if (channel) channel->AddDLLDepend("Core.dll", list);
}

}  // namespace Core
