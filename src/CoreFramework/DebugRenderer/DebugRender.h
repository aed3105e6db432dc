// The debug render facade: named containers of debug shapes and the messages drawn with them.
#pragma once
#include "DebugRendererExport.h"

class DebugRender {
 public:
  // The container the facade draws into now; messages added meanwhile are tagged with it. One
  // per process, kept by the message writer's library, which every user shares.
  DEBUGOUTPUT_EXPORT static int activeContainerIndex;
};
