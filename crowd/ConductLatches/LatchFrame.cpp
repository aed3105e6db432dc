/*
 * Hands out the toolkit's capsule creator for data reference records.
 */
#include "LatchFrame.h"

#include "CrowdHelpers.h"

namespace Latches {

Crowd::InstanceCreationFunctor& CapsuleCreator() { return Things::Capsule2D; }

}  // namespace Latches
