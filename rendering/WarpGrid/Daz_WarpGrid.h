// The warping mesh of one projector shining onto a vertical cylindrical screen, drawn in the
// projector's screen space with the eye's rendered image, and the projection geometry it is
// built from (also used by the calibration command).
#pragma once
#include <cstdint>

#include "BuiltinChannels.h"
#include "PluginExport.h"

struct WarpVertex {
  D3DXVECTOR3 position;
  D3DXVECTOR3 normal;
  float u, v;
};
// Eight floats of 4 bytes each: padding or an extra member would stop the build here.
static_assert(sizeof(WarpVertex) == 32, "a warp vertex is 32 bytes");

// The first call in a pass reads the links and rebuilds the mesh when an input differs from the
// last build; further calls in that pass stream the mesh as it stands.
class PLUGIN_EXPORT Daz_WarpGrid : public Daz_DX8_ObjectDataChannel {
 public:
  // E64EAC63-C453-4555-87BC-E39A4B7FD7AB; base the host's object-data type.
  static GUID TypeGuid() { return {0xE64EAC63, 0xC453, 0x4555, {0x87, 0xBC, 0xE3, 0x9A, 0x4B, 0x7F, 0xD7, 0xAB}}; }

  Daz_WarpGrid();
  // A member-wise copy would leave two channels holding the same raw vertex and index arrays.
  Daz_WarpGrid(const Daz_WarpGrid&) = delete;
  Daz_WarpGrid& operator=(const Daz_WarpGrid&) = delete;
  ~Daz_WarpGrid() override;

  void CallChannel() override;
  // After a lost device IsBuilt is false, so the next pass builds again even with unchanged
  // inputs.
  void InvalidateDeviceObjects() override;

  // Angles in degrees; fields of view as (horizontal, vertical, unused).
  static D3DXVECTOR3 GetRayFromScreenCoordinates(D3DXVECTOR3 position, D3DXVECTOR3 lookAt, float u, float v,
                                                 float fovX, float fovY, float heightOffsetAngle, float rollAngle);
  static D3DXVECTOR3 GetScreenCoordinatesFromRay(D3DXVECTOR3 position, D3DXVECTOR3 lookAt, D3DXVECTOR3 rayOrigin,
                                                 D3DXVECTOR3 rayDirection, float fovX, float fovY,
                                                 float heightOffsetAngle, float rollAngle);
  // The cylinder stands around the y axis: a hit satisfies x * x + z * z = radius * radius. From
  // an origin inside it the hit lies ahead along the direction.
  static D3DXVECTOR3 GetIntersectionPointOfRayAndCylinder(float radius, D3DXVECTOR3 origin, D3DXVECTOR3 direction);
  // Rays running towards positive z get the cylinder's point, rays running back a flat wall at x =
  // radius or -radius. From the axis with radius 2, direction (1, 0, -0.1) ends at x = 2.
  static D3DXVECTOR3 GetIntersectionPointOfRayAndUShape(float radius, D3DXVECTOR3 origin, D3DXVECTOR3 direction);
  static D3DXVECTOR3 GetIntersectionOfPlaneAndLine(const D3DXVECTOR3& linePoint, const D3DXVECTOR3& lineDirection,
                                                   const D3DXVECTOR3& planePoint, const D3DXVECTOR3& planeNormal);
  // uv counts from the top left corner, the result from the screen's centre with y up: with
  // projector and camera coincident, (0.3, 0.8) gives (-0.2, -0.3).
  static D3DXVECTOR2 ProjUV2CamUV(D3DXVECTOR2 uv, D3DXVECTOR3 projectorPosition, D3DXVECTOR3 projectorLookAt,
                                  D3DXVECTOR3 cameraPosition, D3DXVECTOR3 cameraLookAt, D3DXVECTOR3 projectorFov,
                                  D3DXVECTOR3 cameraFov, float radius, float heightOffsetAngle, float rollAngle);
  static D3DXVECTOR2 CamUV2ProjUV(D3DXVECTOR2 uv, D3DXVECTOR3 projectorPosition, D3DXVECTOR3 projectorLookAt,
                                  D3DXVECTOR3 cameraPosition, D3DXVECTOR3 cameraLookAt, D3DXVECTOR3 projectorFov,
                                  D3DXVECTOR3 cameraFov, float radius, float heightOffsetAngle, float rollAngle);
  // Steps the index link from 0 to 7, reading the array link at each value, and leaves it at 7.
  // Without the links nothing is written, so callers clear the eight shifts first.
  static void ReadPointShifts(R3o_Channel* channel, int arrayLink, int indexLink, D3DXVECTOR2* shifts);

  D3DXVECTOR2 GetManualPointShiftDistortion(D3DXVECTOR2 point);
  void CreateLocalVertexBuffer(D3DXVECTOR3 projectorPosition, D3DXVECTOR3 projectorLookAt, D3DXVECTOR3 eyePosition,
                               D3DXVECTOR3 eyeLookAt, D3DXVECTOR3 projectorFov, D3DXVECTOR3 eyeFov, float radius,
                               float heightOffsetAngle, float rollAngle, float lensShift);
  void CreateLocalIndexBuffer();
  void ActivateLocalVertexAndIndexBuffer();

  bool IsBuilt() const { return m_bBuilt; }
  // Cells from top to bottom, while GridB counts from left to right: vertex i * (GridB + 1) + j
  // has u = j / GridB and v = i / GridA.
  int GridA() const { return m_iGridA; }
  int GridB() const { return m_iGridB; }

 private:
  void FreeArrays();

  uint32_t* m_pIndices = nullptr;
  WarpVertex* m_pVertices = nullptr;
  int32_t m_iIndexCount = 0;
  int32_t m_iVertexCount = 0;
  int32_t m_iGridA = 16;
  int32_t m_iGridB = 12;
  bool m_bBuilt = false;
  D3DXVECTOR3 m_vResolution{0, 0, 0};
  D3DXVECTOR3 m_vProjectorPosition{0, 0, 0};
  D3DXVECTOR3 m_vProjectorLookAt{0, 0, 0};
  D3DXVECTOR3 m_vEyePosition{0, 0, 0};
  D3DXVECTOR3 m_vEyeLookAt{0, 0, 0};
  D3DXVECTOR3 m_vProjectorFov{0, 0, 0};
  D3DXVECTOR3 m_vEyeFov{0, 0, 0};
  float m_fRadius = 0;
  float m_fHeightOffsetAngle = 0;
  float m_fRollAngle = 0;
  float m_fLensShift = 0;
  D3DXVECTOR2 m_vShifts[8];
};
