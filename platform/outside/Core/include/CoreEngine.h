// The outside core library's engine.
#pragma once
#include "d3d9.h"

namespace Core {

class CoreEngine {
 public:
  // The device of the scene's Direct3D device provider, or null when the scene has none.
  static IDirect3DDevice9* GetDevice();
};

}  // namespace Core
