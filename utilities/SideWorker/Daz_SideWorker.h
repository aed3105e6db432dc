// A channel that owns a worker thread: the thread calls the channels on the "channels to
// call" list at a set number of calls per second and at a thread priority given by a link,
// independently of the host's frames. Channels below it run on that thread; the scene
// serialises those it shares with the host thread (LatchOrder commands).
#pragma once
#include <atomic>

#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_SideWorker : public R3o_Channel {
 public:
  // B57B017A-465E-451D-93C3-B98F8638E239
  static GUID TypeGuid() { return {0xB57B017A, 0x465E, 0x451D, {0x93, 0xC3, 0xB9, 0x8F, 0x86, 0x38, 0xE2, 0x39}}; }
  enum Link { CallsPerSecond = 0, Priority = 1, SleepWhenFinished = 2, ChannelsToCall = 3, Debug = 4 };

  Daz_SideWorker();
  Daz_SideWorker(const Daz_SideWorker&) = delete;
  Daz_SideWorker& operator=(const Daz_SideWorker&) = delete;
  // Stops the worker and waits for it without limit: a pass in progress finishes its calls.
  ~Daz_SideWorker() override;

  void CallChannel() override {}
  void OneTimeInitialize() override;

  // One pass of the worker loop; returns the stop flag.
  virtual bool ThreadFunction();
  virtual float GetCallsPerSecond();
  virtual void SetPriorityOfThread();
  // Seconds since OneTimeInitialize.
  virtual float GetTime();

 private:
  static DWORD WINAPI Run(LPVOID self);
  // The value channel on a link, or null for none or another kind of channel.
  Daz_FloatChannel* ValueOn(int link) const;

  HANDLE _thread = nullptr;
  DWORD _threadId = 0;
  int _currentPriority = -10;
  std::atomic<bool> _stop{false};
  float _budget = 0.0f;
  float _lastTime = 0.0f;
  // The counter at OneTimeInitialize: times since boot lose their resolution in a float.
  LONGLONG _counterStart = 0;
};
