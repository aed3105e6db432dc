/*
 * Runs one command when a channel is first read in a render pass: the mode picks it, the links
 * supply its input, and the value returned is its result, 0 for success. GetFloat guards the pass
 * and calls RunMode, which handles stopwatches and the GPU itself and hands the modes on named
 * logs to RunLogMode. Logs sit in one process-wide list and stopwatches in one static map, so
 * separate channels work on the same data. Init must have made a log before others can fill or
 * write it. The stopwatches go with the last channel, the logs later.
 */
#include "Daz_PaceRecorder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MetricSheet.h"
#include "d3d9.h"

using CoreFramework::MetricSheet;

// Counts copies too; at 0 the stopwatch table is freed.
int Daz_PaceRecorder::ms_instances = 0;
std::map<int, Stopwatch*> Daz_PaceRecorder::ms_stopwatches;
double Daz_PaceRecorder::ms_millisecondsPerTick = 0.0;

namespace {

// Every log of the process in creation order; they outlive the channels and go with the
// library.
struct LogRegistry {
  // Owns the logs. Names stay unique because Init adds one only when Find gives null.
  std::vector<MetricSheet*> logs;
  ~LogRegistry() {
    for (MetricSheet* log : logs) delete log;
  }
  MetricSheet* Find(const char* name) {
    for (MetricSheet* log : logs)
      if (log->Name() == name) return log;
    return nullptr;
  }
};
LogRegistry s_logs;

// Results of a command, returned as the channel's value; 0 means done.
constexpr int kFailed = 1;
constexpr int kElapsedRefused = 3;
constexpr int kMissingLink = 105;

// Raw ticks; ElapsedMilliseconds turns them into time.
int64_t CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

Daz_PaceRecorder::Daz_PaceRecorder() {
  ++ms_instances;
  SetChannelName("PaceRecorder");
  SetNamePrefix("PaceRecorder_");
}

// A copy is counted because its destructor counts down as well; otherwise the table would be freed
// while channels still live.
Daz_PaceRecorder::Daz_PaceRecorder(const Daz_PaceRecorder& other) : MultiModeChannel(other) { ++ms_instances; }

Daz_PaceRecorder::~Daz_PaceRecorder() {
  if (--ms_instances == 0) {
    for (auto& watch : ms_stopwatches) delete watch.second;
    ms_stopwatches.clear();
  }
}

// The links made between InitMode and AddMode belong to that mode, numbered from 0 in the order of
// creation. RunMode and RunLogMode read them by these numbers, so a change of order here must be
// followed there. Modes 0 to 6 have the log name on link 0.
void Daz_PaceRecorder::InitializeModes() {
  InitMode(Init);
  CreateStringLink("Log Name");
  CreateValueLink("Max [Default: 100]");
  CreateValueLink("Interval [Default: 1]");
  AddMode(Init, "Init", "creates a new MetricSheet");
  InitMode(Write);
  CreateStringLink("Log Name");
  CreateStringLink("Output file path");
  AddMode(Write, "Write", "writes all logged data to csv");
  InitMode(AddCounter);
  CreateStringLink("Log Name");
  CreateStringLink("Counter Name");
  AddMode(AddCounter, "AddCounter", "adds a counter to the logger");
  InitMode(SetValue);
  CreateStringLink("Log Name");
  CreateStringLink("Counter Name");
  CreateValueLink("Value");
  AddMode(SetValue, "SetValue", "sets a counter value");
  InitMode(Delete);
  CreateStringLink("Log Name");
  AddMode(Delete, "Delete", "delete a logger");
  InitMode(Update);
  CreateStringLink("Log Name");
  AddMode(Update, "Update", "update the logger");
  InitMode(ClearLog);
  CreateStringLink("Log Name");
  AddMode(ClearLog, "ClearLog", "clears the logger data");
  InitMode(SwReset);
  CreateValueLink("Stopwatch ID [default: 0]");
  AddMode(SwReset, "SW Reset", "stopwatch :: reset");
  InitMode(SwElapsed);
  CreateValueLink("Stopwatch ID [default: 0]");
  // The 0 goes with a link that is written to, not read.
  CreateValueLink("Elapsed time", 0);
  AddMode(SwElapsed, "SW Elapsed", "stopwatch :: elapsed time");
  InitMode(GpuFlush);
  AddMode(GpuFlush, "GPU Flush", "Direct3D :: Flush GPU buffer");
}

void Daz_PaceRecorder::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

Stopwatch* Daz_PaceRecorder::GetStopwatch(int number) {
  auto found = ms_stopwatches.find(number);
  if (found != ms_stopwatches.end()) return found->second;
  // The factor is set before the first stopwatch exists, so none is read with the initial 0.
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
    ms_millisecondsPerTick = 1000.0 / static_cast<double>(frequency.QuadPart);
  auto* watch = new Stopwatch();
  ms_stopwatches[number] = watch;
  return watch;
}

// At 1,000,000,000 ticks a second the factor is 0.000001, so 2,500,000 ticks give 2.5. A stopwatch
// never reset gives 0.
double Daz_PaceRecorder::ElapsedMilliseconds(const Stopwatch& watch) const {
  const int64_t ticks = watch.running ? CounterNow() - watch.start + watch.accumulated : watch.accumulated;
  return static_cast<double>(ticks) * ms_millisecondsPerTick;
}

void Daz_PaceRecorder::Show(const std::string& text) {
  const std::string message = GetPrefixedMessage(text);
  ShowDebugMessage(message.c_str(), 1);
  // Where the channel's engine is the global one, the message appears there twice.
  if (EngineInterface* engine = GetEngine()) engine->ShowDebugMessage(message.c_str(), 1);
}

float Daz_PaceRecorder::GetFloat() {
  // However many parents read the channel, the command runs once a pass; later reads give 0, even
  // after a failure.
  if (!CheckRenderCount()) {
    SetFloat(0.0f);
    return 0.0f;
  }
  const int result = RunMode();
  SetFloat(static_cast<float>(result));
  return static_cast<float>(result);
}

int Daz_PaceRecorder::RunMode() {
  // Unsigned, so a mode of -1 becomes 4294967295, passes by the log modes and ends in the default
  // branch.
  const unsigned mode = GetCurrentMode();
  if (mode <= ClearLog) {
    char* name = nullptr;
    if (!VerifyLink(0, HostTypes::Text) || !CE_GetStringPointer(&name, 0) || !name) {
      Show("MetricSheet: NoNameChildLink");
      return kMissingLink;
    }
    return RunLogMode(name);
  }
  switch (mode) {
    case SwReset: {
      // Without a child the number is 0; a fraction is cut, so 3.7 means stopwatch 3.
      Stopwatch* watch = GetStopwatch(CE_GetValue(0u, 0));
      watch->accumulated = 0;
      watch->start = CounterNow();
      watch->running = true;
      return 0;
    }
    case SwElapsed: {
      const float elapsed = static_cast<float>(ElapsedMilliseconds(*GetStopwatch(CE_GetValue(0u, 0))));
      // An open link 1 is no error; only a child that refuses the value is.
      if (GetChild(1) && !CE_SetValue(elapsed, 1)) {
        Show("MetricSheet: Elapsed Time");
        return kElapsedRefused;
      }
      return 0;
    }
    case GpuFlush: {
      IDirect3DDevice9* device = GetEngine() ? GetEngine()->GetD3DDevice() : nullptr;
      IDirect3DQuery9* query = nullptr;
      if (device && SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query)) && query) {
        query->Issue(D3DISSUE_END);
        // Waits until the GPU has reached the event; the flag pushes out the queued commands,
        // without which the wait might not end. Any answer but S_FALSE, such as a lost device,
        // ends the loop.
        while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
        }
        query->Release();
      }
      return 0;
    }
    default: {
      const std::string report = FormatString("ModeNotRecognized[%u]", mode);
      // Show adds the prefix again, so this message carries it twice.
      Show(GetPrefixedMessage(report));
      return kFailed;
    }
  }
}

// The log may be null here; each mode decides what that means.
int Daz_PaceRecorder::RunLogMode(const char* name) {
  MetricSheet* log = s_logs.Find(name);
  switch (GetCurrentMode()) {
    case Init:
      // An existing log keeps its rows and limits, and Init still reports success.
      if (!log) {
        const int maximum = CE_GetValue(1u, 100);
        const int interval = CE_GetValue(2u, 1);
        s_logs.logs.push_back(new MetricSheet(name, static_cast<unsigned>(maximum), static_cast<unsigned>(interval)));
      }
      return 0;
    case Write: {
      std::string path;
      if (!CE_CopyString(path, 1)) {
        Show("MetricSheet: NoPathChildLink");
        return kMissingLink;
      }
      if (log && log->Write(path)) return 0;
      Show("MetricSheet: Writing to CSV failed!");
      return kFailed;
    }
    case AddCounter:
    case SetValue: {
      std::string counter;
      if (!CE_CopyString(counter, 1)) {
        Show("MetricSheet: NoCounterChildLink");
        return kMissingLink;
      }
      if (GetCurrentMode() == AddCounter) {
        if (log && log->AddCounter(counter)) return 0;
        Show("MetricSheet: Adding counter failed!");
        return kFailed;
      }
      float value = 0.0f;
      // Checked before the log is, so a missing value gives 105 even when the log does not exist.
      if (!CE_GetValue(value, 2)) {
        Show(GetChildLinkErrorText(2));
        return kMissingLink;
      }
      if (log && log->SetValue(counter, value)) return 0;
      Show("MetricSheet: Setting Value failed!");
      return kFailed;
    }
    case Delete:
      if (log) {
        // The log came from this list, so the search finds it. It leaves the list before it is
        // deleted.
        s_logs.logs.erase(std::find(s_logs.logs.begin(), s_logs.logs.end(), log));
        delete log;
      }
      // Deleting an unknown name is a success too.
      return 0;
    case Update:
      if (log && log->Update()) return 0;
      Show("MetricSheet: Updating failed!");
      return kFailed;
    case ClearLog:
      if (log && log->Clear()) return 0;
      Show("MetricSheet: Clearing failed!");
      return kFailed;
  }
  return kFailed;
}

CHANNEL_PLUGIN_ENTRY(Daz_PaceRecorder, "PaceRecorder", Daz_PaceRecorder::TypeGuid(), HostTypes::Value)
