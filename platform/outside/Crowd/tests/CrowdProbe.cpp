// Reaches the crowd engine's main context from a static initialiser, as behaviour libraries do.
#include "Crowd.h"

namespace {
struct Probe {
  Crowd::Context* context;
  Crowd::CohortStore* pool;
  Probe() : context(&Crowd::ContextManager::GetMainContext()), pool(new Crowd::CohortStore(*context)) {
    pool->SetName("made while loading");
  }
  ~Probe() { delete pool; }
} probe;
}  // namespace

extern "C" __attribute__((visibility("default"))) void* ProbeContext() { return probe.context; }
extern "C" __attribute__((visibility("default"))) void* ProbePool() { return probe.pool; }
