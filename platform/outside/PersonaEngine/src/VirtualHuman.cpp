#include "VirtualHuman.h"

namespace PersonaEngine {
namespace Entities {

VirtualHuman::VirtualHuman(bool withHead) { SetHasHead(withHead); }

// Out of line: the human's type information lives in this library alone.
VirtualHuman::~VirtualHuman() = default;

void VirtualHuman::SetHasHead(bool withHead) {
  if (!withHead)
    _head.reset();
  else if (!_head)
    _head = std::make_unique<Core::WorldEntity>();
}

}  // namespace Entities
}  // namespace PersonaEngine
