// Conversions between the crowd's math types and the host's Direct3D ones, and the channel
// type test the crowd libraries use on linked channels.
#pragma once
#include "MathCore.h"
#include "PluginExport.h"
#include "R3o_Channel.h"
#include "d3dx9math.h"

// The views below rely on the crowd vector adding nothing to the host's.
static_assert(sizeof(Math::Vec3) == sizeof(D3DXVECTOR3) && alignof(Math::Vec3) == alignof(D3DXVECTOR3),
              "Math::Vec3 is laid out as D3DXVECTOR3");

class PLUGIN_EXPORT HostUtility {
 public:
  // True when the channel's own type or its direct base type is the GUID: one level only.
  static bool GuidMatch(R3o_Channel* channel, const GUID& type);

  // The same three floats seen as the other type: no copy.
  static D3DXVECTOR3& Vec3ToD3DXVector(const Math::Vec3& v) {
    return const_cast<D3DXVECTOR3&>(static_cast<const D3DXVECTOR3&>(v));
  }
  static Math::Vec3& D3DXVectorToVec3(const D3DXVECTOR3& v) {
    return *reinterpret_cast<Math::Vec3*>(const_cast<D3DXVECTOR3*>(&v));
  }
  // (x, y, z, w): a colour of red, green, blue and a separate alpha, say.
  static D3DXVECTOR4 Vec3ToD3DXVector(const Math::Vec3& v, float w) { return D3DXVECTOR4(v.x, v.y, v.z, w); }
};
