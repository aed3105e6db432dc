// Registers one behaviour factory from its static initialiser, as behaviour libraries do.
#include "Crowd.h"

namespace {
class ProbeFactory : public Crowd::BehaviourFactory {
 public:
  ProbeFactory() {
    behaviourName = "ProbeBehaviour";
    Crowd::ContextManager::RegisterBehaviour(this);
    Init();
  }
  Util::RefCountPtr<Crowd::Behaviour> CreateBehaviour() override {
    Crowd::Behaviour* behaviour = new Crowd::Behaviour;
    behaviour->SetBehaviourName(behaviourName);
    return Util::RefCountPtr<Crowd::Behaviour>(behaviour);
  }
} factory;
}  // namespace
