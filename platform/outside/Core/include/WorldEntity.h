// An entity placed in the world (a part of a virtual human's body, say), referable by a
// scene through a core reference.
#pragma once
#include "CoreRef.h"

namespace Core {

class CORE_EXPORT WorldEntity : public RefSupport {
 public:
  WorldEntity() = default;
  ~WorldEntity() override;
};

}  // namespace Core
