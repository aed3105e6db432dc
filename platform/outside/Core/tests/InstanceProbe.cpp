// A library of its own that reports the engine it sees and logs through the core library.
#include "CoreEngine.h"

extern "C" __attribute__((visibility("default"))) void* ProbeInstance() { return &Core::CoreEngine::Instance(); }
extern "C" __attribute__((visibility("default"))) void ProbeLog(const char* text) { ERRLOG(std::string(text)); }
