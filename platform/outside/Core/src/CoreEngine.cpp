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
  static const bool attached = (engine.particleManager = &manager, true);
  (void)attached;
  return engine;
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

void ERRLOG(const char* text) { Core::Append(text ? text : ""); }
void ERRLOG(const std::string& text) { Core::Append(text); }
