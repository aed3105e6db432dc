/*
 * Holds the shared engine object and the process-wide error log. When the engine is built it hooks
 * itself into globalEngine, which then passes device changes to both debug outputs and frame ends
 * to the message writer. An output is made, restored, lost and ended through the life-cycle table
 * given when it was provided, and the public pointers are refreshed whenever a slot changes. Log
 * lines go from ERRLOG through Append, which stores them and then echoes them.
 */
#include "CoreEngine.h"

#include "CoreParticles.h"

#include <mutex>

#include "Engine.h"

namespace Core {

namespace {

// Channels below a separate-thread channel log too, so the log takes a lock.
struct ErrorLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> echo;
};

ErrorLog& Log() {
  static ErrorLog log;
  return log;
}

// The echo is copied under the lock and called after it is released, so an echo may read the log
// or replace itself without locking the mutex twice. An echo replaced meanwhile can still receive
// the line in progress.
void Append(std::string line) {
  ErrorLog& log = Log();
  std::function<void(const std::string&)> echo;
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    log.lines.push_back(line);
    echo = log.echo;
  }
  if (echo) echo(line);
}

}  // namespace

CoreEngine& CoreEngine::Instance() {
  // The engine comes with a particle manager of its own.
  static ParticleManager manager;
  static CoreEngine engine;
  // Runs once, so a particle manager that a caller swaps in later, even null, is not overwritten
  // by the next Instance call.
  static const bool attached = (engine.particleManager = &manager, true);
  (void)attached;
  return engine;
}

CoreEngine::CoreEngine() {
  if (globalEngine) {
    globalEngine->SetDeviceListener(this, [](void* engine, IDirect3DDevice9* device) {
      static_cast<CoreEngine*>(engine)->DeviceChanged(device);
    });
    globalEngine->SetFrameEndHook(this, [](void* engine, float step) { static_cast<CoreEngine*>(engine)->FrameEnd(step); });
  }
}

// Both hooks are taken back under the same key, this, so globalEngine can't call into an engine
// that is gone.
CoreEngine::~CoreEngine() {
  Shutdown();
  if (globalEngine) {
    globalEngine->SetDeviceListener(this, nullptr);
    globalEngine->SetFrameEndHook(this, nullptr);
  }
}

namespace {
// A device that can be drawn on now.
bool Usable(IDirect3DDevice9* device) { return device && device->TestCooperativeLevel() == D3D_OK; }
}  // namespace

void CoreEngine::UpdatePointers() {
  messageWriter = static_cast<MessageWriter*>(_writer.object);
  debugRenderer = static_cast<DebugRenderer*>(_renderer.object);
}

void CoreEngine::End(DebugOutput& slot) {
  if (slot.object && slot.cycle) slot.cycle->end(slot.object);
  slot.object = nullptr;
  UpdatePointers();
}

// The old output is ended with its own table before the new one replaces it; a null table only
// removes the output. The public pointers are set before restore runs, so they already show the
// new object by then.
void CoreEngine::Provide(DebugOutput& slot, const DebugOutputLifeCycle* cycle) {
  End(slot);
  slot.cycle = cycle;
  if (!cycle) return;
  slot.object = cycle->make();
  UpdatePointers();
  IDirect3DDevice9* device = GetDevice();
  if (slot.object && Usable(device)) {
    _debugDevice = device;
    cycle->restore(slot.object, device);
  }
}

void CoreEngine::ProvideMessageWriter(const DebugOutputLifeCycle* cycle) { Provide(_writer, cycle); }
void CoreEngine::ProvideDebugRenderer(const DebugOutputLifeCycle* cycle) { Provide(_renderer, cycle); }

void CoreEngine::Shutdown() {
  End(_writer);
  End(_renderer);
  _debugDevice = nullptr;
}

// An unusable device counts as none: both outputs are lost and stay so until a call brings a
// device that passes Usable.
void CoreEngine::DeviceChanged(IDirect3DDevice9* device) {
  if (!Usable(device)) device = nullptr;
  for (DebugOutput* slot : {&_writer, &_renderer}) {
    if (!slot->object) continue;
    // Lost first: neither object may keep a device that is going.
    slot->cycle->lose(slot->object);
    if (device) slot->cycle->restore(slot->object, device);
  }
  _debugDevice = device;
}

void CoreEngine::FrameEnd(float step) {
  if (_writer.object && _writer.cycle->frameEnd) _writer.cycle->frameEnd(_writer.object, step);
}

IDirect3DDevice9* CoreEngine::GetDevice() {
  return globalEngine ? globalEngine->GetD3DDevice() : nullptr;
}

std::vector<std::string> ErrorLogLines() {
  std::lock_guard<std::mutex> lock(Log().mutex);
  return Log().lines;
}

void ClearErrorLog() {
  std::lock_guard<std::mutex> lock(Log().mutex);
  Log().lines.clear();
}

void SetErrorLogEcho(std::function<void(const std::string&)> echo) {
  std::lock_guard<std::mutex> lock(Log().mutex);
  Log().echo = std::move(echo);
}

}  // namespace Core

// Null text is logged as an empty line.
void ERRLOG(const char* text) { Core::Append(text ? text : ""); }
void ERRLOG(const std::string& text) { Core::Append(text); }
