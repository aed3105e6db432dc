// The outside agent simulation's seagull, referable through the core library.
#pragma once
#include "CoreRef.h"

class CORE_EXPORT AIAgentSeagull : public Core::RefSupport {
 public:
  AIAgentSeagull() = default;
  ~AIAgentSeagull() override;

  float followingPointX = 0.0f;
  float followingPointY = 0.0f;
  float followingPointZ = 0.0f;
  bool currentAnimationDone = false;
  int state = 0;
  bool selected = false;
};
