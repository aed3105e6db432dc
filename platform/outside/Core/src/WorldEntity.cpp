#include "WorldEntity.h"

namespace Core {

// Out of line: the entity's type information lives in the core library alone.
WorldEntity::~WorldEntity() = default;

}  // namespace Core
