#include "LatchFrame.h"

#include "Things.h"

namespace Latches {

Crowd::InstanceCreationFunctor& CapsuleCreator() { return Things::Capsule2D; }

}  // namespace Latches
