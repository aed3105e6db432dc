// The software device's rasteriser: draws primitives into the back and depth buffers, reading
// the bound resources through plain views the device hands it.
#pragma once
#include <cstdint>
#include "d3d9software.h"

namespace d3d9 {

// Where a draw's vertices come from. The rasteriser checks every vertex it reads against
// `vertexBytes`; index bytes must hold as many indices as the primitives use.
struct VertexSource {
  const uint8_t* vertices = nullptr;
  size_t vertexBytes = 0;
  UINT stride = 0;
  const uint8_t* indices = nullptr;  // null: the vertices in order from `first`
  UINT indexSize = 2;
  int64_t first = 0;  // the first vertex, or the base added to every index
};

// Level 0 of a 32-bit texture in A8R8G8B8 memory order; X8R8G8B8 reads as opaque.
struct TexelView {
  const uint8_t* texels = nullptr;
  UINT width = 0, height = 0;
  bool hasAlpha = true;
  UINT pitch = 0;  // bytes from one row to the next
};

struct PixelTarget {
  uint32_t* colour;
  float* depth;
  UINT width, height;
};

void Rasterise(const DeviceState& state, const TexelView* texture, const PixelTarget& target,
               D3DPRIMITIVETYPE type, UINT primitiveCount, const VertexSource& source);

}  // namespace d3d9
