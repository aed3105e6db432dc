/*
 * Runs a worker thread that calls a list of child channels at a requested rate, using a time
 * budget. OneTimeInitialize sets the clock origin and starts the thread; Run then repeats
 * ThreadFunction until it returns the stop flag, which the destructor raises. Each pass applies
 * the priority, adds the elapsed time to the budget and spends it in periods of one call each. The
 * links are read anew on each pass, so changed values take effect while the thread runs.
 */
#include "Daz_SideWorker.h"

#include "Defines/FloatToInt.h"
#include "OrderCommand.h"
#include "Shared.Zurad.h"

namespace {

struct PriorityLevel {
  int threadPriority;
  const char* name;
};

// Ordered from -3 to 3, so priority p sits at index p + 3.
const PriorityLevel kLevels[7] = {
    {THREAD_PRIORITY_IDLE, "ThreadPriority = idle"},
    {THREAD_PRIORITY_LOWEST, "ThreadPriority = lowest"},
    {THREAD_PRIORITY_BELOW_NORMAL, "ThreadPriority = below normal"},
    {THREAD_PRIORITY_NORMAL, "ThreadPriority = normal"},
    {THREAD_PRIORITY_ABOVE_NORMAL, "ThreadPriority = above normal"},
    {THREAD_PRIORITY_HIGHEST, "ThreadPriority = highest"},
    {THREAD_PRIORITY_TIME_CRITICAL, "ThreadPriority = time critical"},
};

}  // namespace

Daz_SideWorker::Daz_SideWorker() {
  SetChannelName("SideWorker");
  SetChildCreationCount(0);
  // The last number is the link position and must match the header's Link enum, by which children
  // are looked up.
  SetChildCreateType(ordercommand::Link("calls per second", HostTypes::Value, "Value", 0), 0);
  SetChildCreateType(ordercommand::Link("thread priority (-3..3)", HostTypes::Value, "Value", 1), 1);
  SetChildCreateType(ordercommand::Link("sleep when finished calling", HostTypes::Value, "Value", 2), 2);
  SetChildCreateType(ordercommand::Link("channels to call", HostTypes::AnyType, "any channel", -1), 3);
  SetChildCreateType(ordercommand::Link("debug", HostTypes::Value, "Value", 4), 4);
}

Daz_SideWorker::~Daz_SideWorker() {
  _stop = true;
  // Null if OneTimeInitialize never ran or the thread could not be created; then there is nothing
  // to wait for.
  if (_thread) {
    WaitForSingleObject(_thread, INFINITE);
    CloseHandle(_thread);
    _thread = nullptr;
  }
}

void Daz_SideWorker::OneTimeInitialize() {
  if (_thread) return;
  // All state the worker reads is set before CreateThread, because the new thread may run at once.
  _budget = 0.0f;
  _stop = false;
  _currentPriority = -10;
  LARGE_INTEGER now;
  _counterStart = QueryPerformanceCounter(&now) ? now.QuadPart : 0;
  _lastTime = GetTime();
  _thread = CreateThread(nullptr, 0, &Daz_SideWorker::Run, this, 0, &_threadId);
}

DWORD WINAPI Daz_SideWorker::Run(LPVOID self) {
  auto* worker = static_cast<Daz_SideWorker*>(self);
  while (!worker->ThreadFunction()) {
  }
  return 0;
}

Daz_FloatChannel* Daz_SideWorker::ValueOn(int link) const {
  R3o_Channel* child = GetChild(link);
  if (!child || !ChannelBaseGuidMatch(child, HostTypes::Value)) return nullptr;
  return static_cast<Daz_FloatChannel*>(child);
}

float Daz_SideWorker::GetCallsPerSecond() {
  Daz_FloatChannel* rate = ValueOn(CallsPerSecond);
  return rate ? rate->GetFloat() : 0.0f;
}

float Daz_SideWorker::GetTime() {
  LARGE_INTEGER frequency, count;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0.0f;
  QueryPerformanceCounter(&count);
  // Subtracts as integers and divides in double, so precision is lost only in the final narrowing.
  return static_cast<float>(static_cast<double>(count.QuadPart - _counterStart) /
                            static_cast<double>(frequency.QuadPart));
}

void Daz_SideWorker::SetPriorityOfThread() {
  Daz_FloatChannel* value = ValueOn(Priority);
  if (!value) return;
  const float asked = value->GetFloat();
  int p = CoreFramework::FloatToInt(asked);
  // With no priority applied yet, a 5 is replaced by -10. The next pass reads -10, finds it equal
  // to the current one and returns below, so the table index stays within 0 to 6.
  if (p < -3 || p > 3) {
    p = _currentPriority;
    // Only a value that differs is written back: rewriting the one already there on every
    // pass would overwrite a priority the host sets between the read and the write.
    if (asked != static_cast<float>(p)) value->SetFloat(static_cast<float>(p));
  }
  if (p == _currentPriority) return;
  const PriorityLevel& level = kLevels[p + 3];
  SetThreadPriority(GetCurrentThread(), level.threadPriority);  // called on the worker
  value->SetChannelName(level.name);
  _currentPriority = p;
}

bool Daz_SideWorker::ThreadFunction() {
  SetPriorityOfThread();
  const float now = GetTime();
  _budget += now - _lastTime;
  _lastTime = now;
  if (_budget < 0.0f) _budget = 0.0f;
  const float rate = GetCallsPerSecond();
  // Not a number counts as no rate: the budget must not pile up for a later valid one.
  if (!(rate > 0.0f)) {
    _budget = 0.0f;
    return _stop.load();
  }
  const float period = 1.0f / rate;
  // At rate 10 with 0.35 s in the budget, three repetitions run and about 0.05 s stays for later
  // passes.
  for (int repetition = 0; _budget >= period; ++repetition) {
    const float left = _budget - period;
    // A period too small to lower the budget (an infinite rate, or one below half a float
    // step of it) would never end the loop.
    if (!(left < _budget)) {
      _budget = 0.0f;
      break;
    }
    _budget = left;
    // The first repetition is the regular call; further ones are catch-up, so three repetitions
    // add 2 to debug.
    if (repetition > 0)
      if (Daz_FloatChannel* debug = ValueOn(Debug)) debug->SetFloat(debug->GetFloat() + 1.0f);
    for (int p = 0; p < GetChildLinkPositionCount(ChannelsToCall); ++p)
      if (R3o_Channel* child = GetChildFromLinkPosition(ChannelsToCall, p)) child->CallChannel();
  }
  if (_stop.load()) return true;
  Daz_FloatChannel* sleep = ValueOn(SleepWhenFinished);
  // An unlinked sleep value counts as on. Above normal priority a real 1 ms wait lets lower
  // threads run; otherwise Sleep(0) just offers up the time slice.
  if (!sleep || sleep->GetFloat() >= 1.0f) Sleep(_currentPriority > 0 ? 1 : 0);
  return _stop.load();
}

CHANNEL_PLUGIN_ENTRY(Daz_SideWorker, "SideWorker", Daz_SideWorker::TypeGuid(), Daz_SideWorker::TypeGuid())
