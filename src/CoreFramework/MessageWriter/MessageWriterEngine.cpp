// Hands the core engine the writer's life cycle while this library is loaded. At each frame's
// end the writer's timers advance and everything is drawn once: plain messages last a frame.
#include "DebugOutputLifeCycle.h"
#include "MessageWriter.h"

namespace {

void FrameEnd(void* object, float step) {
  auto* writer = static_cast<MessageWriter*>(object);
  writer->Update(step);
  writer->Render(true);
}

using Cycle = DebugOutputLifeCycleOf<MessageWriter>;
const Core::DebugOutputLifeCycle kLifeCycle = {Cycle::Make, Cycle::Restore, Cycle::Lose, Cycle::End, FrameEnd};

struct Registration {
  Registration() { Core::CoreEngine::Instance().ProvideMessageWriter(&kLifeCycle); }
  ~Registration() { Core::CoreEngine::Instance().ProvideMessageWriter(nullptr); }
} registration;

}  // namespace
