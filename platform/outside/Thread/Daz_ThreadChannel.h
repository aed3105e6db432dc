// Stand-in for the outside thread channel type "Thread". Its own operations, after those of
// R3o_Channel: whether its worker runs, how often Start and Stop were called, Start (starts a
// worker that calls the channels on its one list link, "Channels", until stopped; nothing
// when one runs) and Stop (stops and joins it). The class is exported, as the outside library
// exports it.
#pragma once
#include <atomic>

#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_ThreadChannel : public R3o_Channel {
 public:
  // C4AF102C-D3A2-4186-8E0A-A49E83937E1C
  static GUID TypeGuid() { return {0xC4AF102C, 0xD3A2, 0x4186, {0x8E, 0x0A, 0xA4, 0x9E, 0x83, 0x93, 0x7E, 0x1C}}; }

  Daz_ThreadChannel();
  Daz_ThreadChannel(const Daz_ThreadChannel&) = delete;
  Daz_ThreadChannel& operator=(const Daz_ThreadChannel&) = delete;
  ~Daz_ThreadChannel() override;

  virtual bool IsRunning();
  virtual long GetStartCalls();
  virtual long GetStopCalls();
  virtual void Start();
  virtual void Stop();

  // Passes the worker has made over its list since it started last.
  long GetPasses() const { return _passes.load(); }

 private:
  static DWORD WINAPI Run(LPVOID self);

  HANDLE _thread = nullptr;
  std::atomic<bool> _stop{false};
  std::atomic<long> _passes{0};
  std::atomic<long> _startCalls{0};
  std::atomic<long> _stopCalls{0};
};
