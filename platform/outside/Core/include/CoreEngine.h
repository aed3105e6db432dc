// The outside core library's engine: the one engine of the process, the device of the scene's
// provider and the core error log.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "d3d9.h"

// Owned by the libraries that build them; the core library only holds the pointers.
class MessageWriter;
class DebugRenderer;
class R3o_Channel;
class R3o_List;

namespace Core {

class ParticleManager;
class WinAPIManager;

// The life cycle of a debug-output object, handed to the engine as plain functions by the
// library that builds it: the engine knows the classes by name only.
struct DebugOutputLifeCycle {
  void* (*make)();
  // A restore on a usable device; the object keeps no reference on it.
  void (*restore)(void* object, IDirect3DDevice9* device);
  void (*lose)(void* object);
  void (*end)(void* object);
  // After each frame's channels, with the frame step; may be null.
  void (*frameEnd)(void* object, float step);
};

class CoreEngine {
 public:
  // The one engine of the process, shared by every library that links the core library.
  static CoreEngine& Instance();

  // The device of the scene's Direct3D device provider, or null when the scene has none.
  static IDirect3DDevice9* GetDevice();

  // The message writer's and debug renderer's libraries hand over their life cycles when they
  // load and take them back (null) when they unload, which ends the object. The engine makes
  // the object at once, restores it while the scene's device is usable and loses it when the
  // device is lost or goes.
  void ProvideMessageWriter(const DebugOutputLifeCycle* cycle);
  void ProvideDebugRenderer(const DebugOutputLifeCycle* cycle);
  // Ends both objects (the host's shutdown); their libraries' cycles stay.
  void Shutdown();
  // The device the debug output is restored on, or null.
  IDirect3DDevice9* DebugOutputDevice() const { return _debugDevice; }

  // The process manager, made when there is none; destroying it ends every process it holds,
  // and the core library's unloading destroys it too.
  WinAPIManager* AtWinAPIManager();
  void DestroyWinAPIManager();

  // Declares the core library as a dependency of the channel.
  static void DoDependencyInit(R3o_Channel* channel, R3o_List* list);

  // Null until the library that owns each object fills it in.
  MessageWriter* messageWriter = nullptr;
  DebugRenderer* debugRenderer = nullptr;
  // The engine's own particle manager from the start; may be set to null.
  ParticleManager* particleManager = nullptr;

 private:
  struct DebugOutput {
    const DebugOutputLifeCycle* cycle = nullptr;
    void* object = nullptr;
  };
  CoreEngine();
  ~CoreEngine();
  void Provide(DebugOutput& slot, const DebugOutputLifeCycle* cycle);
  void End(DebugOutput& slot);
  void DeviceChanged(IDirect3DDevice9* device);
  void FrameEnd(float step);
  void UpdatePointers();

  DebugOutput _writer, _renderer;
  IDirect3DDevice9* _debugDevice = nullptr;
  CoreEngine(const CoreEngine&) = delete;
  CoreEngine& operator=(const CoreEngine&) = delete;
};

// The core error log, kept in memory: one entry per ERRLOG call, in order.
std::vector<std::string> ErrorLogLines();
void ClearErrorLog();
// Called with each new line as it is logged (the scene host echoes them); an empty function
// stops the echo. The log keeps the line either way.
void SetErrorLogEcho(std::function<void(const std::string&)> echo);

}  // namespace Core

// Appends one line to the core error log.
void ERRLOG(const char* text);
void ERRLOG(const std::string& text);
