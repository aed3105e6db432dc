// Values of another pool's members, reached through a property found by name.
#pragma once
#include <cstddef>

#include "Crowd.h"

namespace Latches {

// A property that holds, in every member's block, a value of the type and size the caller
// reads. One of another type under the same name (a float "Position", say) counts as missing:
// reading it as the expected type would run past its slot.
inline bool HoldsPerMember(const Crowd::Property* property, Crowd::PropertyType type, size_t bytes) {
  return property && property->GetPropertyType() == type && property->GetDataOffset() >= 0 &&
         property->GetDataSize() >= static_cast<int>(bytes);
}

}  // namespace Latches
