// Bytes one texel of a Direct3D 9 surface format takes. The one table for the software device,
// which lays its levels out by it, and for readers of locked textures, which must not take a
// texel's size from a pitch a driver may pad.
#pragma once
#include "d3d9.h"

namespace CoreFramework {

// 0 for a format not listed here.
inline unsigned FormatTexelBytes(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_D16:
      return 2;
    case D3DFMT_A8:
    case D3DFMT_L8:
      return 1;
    default:
      return 0;
  }
}

}  // namespace CoreFramework
