// Performance logs, stopwatches and the GPU flush for a scene: every channel of this type
// reaches the same process-wide logs by name and stopwatches by number.
#pragma once
#include <cstdint>
#include <map>

#include "MultiModeChannel.h"
#include "PluginExport.h"

class Daz_PaceRecorder;
CHANNEL_CLASS_NAME(Daz_PaceRecorder);

struct Stopwatch {
  bool running = false;
  int64_t start = 0;
  int64_t accumulated = 0;
};

class PLUGIN_EXPORT Daz_PaceRecorder : public MultiModeChannel<Daz_FloatChannel, Daz_PaceRecorder> {
 public:
  enum Mode {
    Init = 0,
    Write = 1,
    AddCounter = 2,
    SetValue = 3,
    Delete = 4,
    Update = 5,
    ClearLog = 6,
    SwReset = 100,
    SwElapsed = 101,
    GpuFlush = 200
  };

  // D07C3F4D-E92E-36E8-A74B-7BB021DA3F1B
  static GUID TypeGuid() { return {0xD07C3F4D, 0xE92E, 0x36E8, {0xA7, 0x4B, 0x7B, 0xB0, 0x21, 0xDA, 0x3F, 0x1B}}; }

  Daz_PaceRecorder();
  Daz_PaceRecorder(const Daz_PaceRecorder& other);
  Daz_PaceRecorder& operator=(const Daz_PaceRecorder& other) = default;
  ~Daz_PaceRecorder() override;

  void InitializeModes() override;
  void ModeIsSet() override {}
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;

  // Created on first use: not running, nothing accumulated.
  static Stopwatch* GetStopwatch(int number);
  // Live channels, and stopwatches in the table (for tests).
  static int InstanceCount() { return ms_instances; }
  static size_t StopwatchCount() { return ms_stopwatches.size(); }

 private:
  int RunMode();
  int RunLogMode(const char* name);
  // The text once prefixed, on the global engine and the channel's own.
  void Show(const std::string& text);
  double ElapsedMilliseconds(const Stopwatch& watch) const;

  static int ms_instances;
  static std::map<int, Stopwatch*> ms_stopwatches;
  static double ms_millisecondsPerTick;
};
