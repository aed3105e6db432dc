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

namespace Core {

class ParticleManager;

class CoreEngine {
 public:
  // The one engine of the process, shared by every library that links the core library.
  static CoreEngine& Instance();

  // The device of the scene's Direct3D device provider, or null when the scene has none.
  static IDirect3DDevice9* GetDevice();

  // Null until the library that owns each object fills it in.
  MessageWriter* messageWriter = nullptr;
  DebugRenderer* debugRenderer = nullptr;
  // The engine's own particle manager from the start; may be set to null.
  ParticleManager* particleManager = nullptr;

 private:
  CoreEngine() = default;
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
