// Hands the core engine the renderer's life cycle while this library is loaded.
#include "DebugOutputLifeCycle.h"
#include "DebugRenderer.h"

namespace {

using Cycle = DebugOutputLifeCycleOf<DebugRenderer>;
const Core::DebugOutputLifeCycle kLifeCycle = {Cycle::Make, Cycle::Restore, Cycle::Lose, Cycle::End, nullptr};

struct Registration {
  Registration() { Core::CoreEngine::Instance().ProvideDebugRenderer(&kLifeCycle); }
  ~Registration() { Core::CoreEngine::Instance().ProvideDebugRenderer(nullptr); }
} registration;

}  // namespace
