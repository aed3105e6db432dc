// Conversions between the crowd's math types and the host's Direct3D ones.
#pragma once
#include "MathCore.h"
#include "d3dx9math.h"

class HostUtility {
 public:
  // The same three floats seen as the other type: no copy.
  static D3DXVECTOR3& Vec3ToD3DXVector(const Math::Vec3& v) {
    return const_cast<D3DXVECTOR3&>(static_cast<const D3DXVECTOR3&>(v));
  }
  // (x, y, z, w): a colour of red, green, blue and a separate alpha, say.
  static D3DXVECTOR4 Vec3ToD3DXVector(const Math::Vec3& v, float w) { return D3DXVECTOR4(v.x, v.y, v.z, w); }
};
