/*
 * Defines the static member that CrowdHelpers.h declares, giving its users one shared object.
 */
#include "CrowdHelpers.h"
Crowd::Thing<Math::Capsule2D> Things::Capsule2D;
