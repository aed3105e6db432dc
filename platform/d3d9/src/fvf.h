// Where each part of a flexible-vertex-format vertex lies, in bytes from its start.
#pragma once
#include "d3d9.h"

namespace d3d9 {

struct FvfLayout {
  static constexpr UINT kAbsent = 0xFFFFFFFFu;
  UINT normal = kAbsent, pointSize = kAbsent, diffuse = kAbsent, specular = kAbsent;
  UINT texture0 = kAbsent;  // the first texture coordinate set
  UINT texture0Floats = 0;
  UINT size = 0;

  explicit FvfLayout(DWORD fvf) {
    switch (fvf & D3DFVF_POSITION_MASK) {
      case D3DFVF_XYZ: size = 12; break;
      case D3DFVF_XYZRHW:
      case D3DFVF_XYZW: size = 16; break;
      case D3DFVF_XYZB1: size = 16; break;
      case D3DFVF_XYZB2: size = 20; break;
      case D3DFVF_XYZB3: size = 24; break;
      case D3DFVF_XYZB4: size = 28; break;
      case D3DFVF_XYZB5: size = 32; break;
      default: break;
    }
    if (fvf & D3DFVF_NORMAL) normal = Take(12);
    if (fvf & D3DFVF_PSIZE) pointSize = Take(4);
    if (fvf & D3DFVF_DIFFUSE) diffuse = Take(4);
    if (fvf & D3DFVF_SPECULAR) specular = Take(4);
    UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < sets && i < 8; ++i) {
      // Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
      static const UINT kFloats[4] = {2, 3, 4, 1};
      UINT floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
      UINT at = Take(4 * floats);
      if (i == 0) texture0 = at, texture0Floats = floats;
    }
  }

 private:
  UINT Take(UINT bytes) {
    UINT at = size;
    size += bytes;
    return at;
  }
};

}  // namespace d3d9
