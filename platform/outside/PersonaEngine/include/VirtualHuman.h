// The outside virtual-human library: a virtual human, referable through the core library,
// that owns the world entity of its head (or has none).
#pragma once
#include <memory>

#include "CoreRef.h"
#include "WorldEntity.h"

namespace PersonaEngine {
namespace Entities {

class CORE_EXPORT VirtualHuman : public Core::RefSupport {
 public:
  explicit VirtualHuman(bool withHead = true);
  ~VirtualHuman() override;

  // The head's world entity, owned by the human; null for a human without one.
  Core::WorldEntity* GetHeadEntity() { return _head.get(); }
  // Gives the human a head or takes it away; a head taken away is deleted, which empties
  // every reference to it.
  void SetHasHead(bool withHead);

 private:
  std::unique_ptr<Core::WorldEntity> _head;
};

}  // namespace Entities
}  // namespace PersonaEngine
