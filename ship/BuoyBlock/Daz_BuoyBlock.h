// A floating box whose four sides may lean inward toward the bottom, placed by a matrix. Each
// call moves it half a time step along its velocities and samples the water under its
// footprint; CalculateBuoyancy and CalculateWetSurface integrate over that state.
#pragma once
#include <vector>

#include "BuiltinChannels.h"
#include "PluginExport.h"

class Daz_DX8_CollisionObject;

class PLUGIN_EXPORT Daz_BuoyBlock : public Daz_DX8_ObjectDataChannel {
 public:
  // B4060D98-B1D6-4A00-860B-0AE2275825D6
  static GUID TypeGuid() { return {0xB4060D98, 0xB1D6, 0x4A00, {0x86, 0x0B, 0x0A, 0xE2, 0x27, 0x58, 0x25, 0xD6}}; }
  // Four vertices for each of the six faces, so a corner can carry a different normal and UV on
  // each face it touches.
  static constexpr int numVerts = 24;
  static constexpr int numInds = 36;

  // y is the water height, or the ground height where the ground stands above the water; a
  // grounded sample has speed 0.
  struct WaterSample {
    float x, y, z;
    float speed;  // vertical
    D3DXVECTOR3 normal;
  };

  Daz_BuoyBlock();
  // A copy would share the raw _samples pointer.
  Daz_BuoyBlock(const Daz_BuoyBlock&) = delete;
  Daz_BuoyBlock& operator=(const Daz_BuoyBlock&) = delete;
  ~Daz_BuoyBlock() override;

  // A missing required link, or a matrix with a zero or non-finite axis, ends the call early. Box
  // and grid then stay as the last complete call left them, but velocities read before that point
  // already count in the forces.
  void CallChannel() override;
  void InvalidateDeviceObjects() override;

  // Both read the state of the last complete call; zeros before the first.
  void CalculateBuoyancy(float& volume, D3DXVECTOR3& centre);
  float CalculateWetSurface(float& upForce, D3DXVECTOR3& upCentre, float& downForce, D3DXVECTOR3& downCentre);

  void CalculateLocalCornerVertices();
  void CreateLocalVertexAndIndexBuffer();
  void ActivateLocalVertexAndIndexBuffer();
  void InitObjectData() {}
  void ReleaseObjectData() {}

  // For tests and probes: the state of the last call.
  const D3DXVECTOR3& GetCentre() const { return _centre; }
  const D3DXVECTOR3& GetCenterOfMass() const { return _centerOfMass; }
  int GetGridSide() const { return _side; }
  // Row stride of the samples: sample (i, j) is at j * GetAllocatedSide() + i. It can exceed the
  // grid side, because it does not shrink when the resolution drops.
  int GetAllocatedSide() const { return _allocated; }
  float GetGroundedFraction() const { return _grounded; }
  const WaterSample* GetSamples() const { return _samples; }
  float GetTanFront() const { return _tanFront; }
  float GetTanSide() const { return _tanSide; }
  float GetBottomWidth() const { return _bottomWidth; }
  float GetBottomLength() const { return _bottomLength; }
  // h is measured up from the bottom of the box: a plain 10 x 4 x 20 box gives 300 for h = 1.5.
  float VolumeBelow(float h) const { return GetVolumeFromHeight(h); }
  float CenterMassOffset() const { return GetCenterMassOffsetY(); }
  bool IsMeshBuilt() const { return _meshBuilt; }

 private:
  bool ExtrapolateMatrix(D3DXMATRIX& matrix, float timeStep) const;
  bool PrepareValues(const D3DXMATRIX& matrix, const D3DXVECTOR3& angles);
  // Waves shorter than a cell give the average height and speed 0. While under half the samples
  // are grounded, a unit normal n is flattened to (0.3 n.x, 1, 0.3 n.z), which is not of unit
  // length.
  bool WaterStep(const D3DXMATRIX& matrix, Daz_DX8_CollisionObject* ground, float waveLength, float waterHeight);
  float WetSurfacePerFace(const D3DXVECTOR3& normal, const D3DXVECTOR3& u, const D3DXVECTOR3& v, D3DXVECTOR3 edge,
                          float growth, float fullWidth, float edgeWidth, float length, float& upForce,
                          D3DXVECTOR3& upCentre, float& downForce, D3DXVECTOR3& downCentre);
  float GetVolumeFromHeight(float h) const;
  float GetCenterMassOffsetY() const;
  const WaterSample& Nearest(float x, float z) const;

  static int GetMax(int a, int b) { return a > b ? a : b; }
  static int GetMin(int a, int b) { return a < b ? a : b; }
  static float GetMax(float a, float b) { return a > b ? a : b; }
  static float GetMin(float a, float b) { return a < b ? a : b; }
  static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
  // NaN fails both comparisons and comes back unclamped; the float GetMax and GetMin return b if
  // either argument is NaN, so their argument order matters.
  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
  float GetMaxComponent(const D3DXVECTOR3& v) const { return GetMax(v.x, GetMax(v.y, v.z)); }
  float GetMinComponent(const D3DXVECTOR3& v) const { return GetMin(v.x, GetMin(v.y, v.z)); }

  D3DXVECTOR3 _centre{0, 0, 0};
  D3DXVECTOR3 _axisX{1, 0, 0}, _axisY{0, 1, 0}, _axisZ{0, 0, 1};
  float _sizeX = 0, _sizeY = 0, _sizeZ = 0;
  D3DXVECTOR3 _velocity{0, 0, 0};
  D3DXVECTOR3 _angularVelocity{0, 0, 0};
  D3DXVECTOR3 _centerOfMass{0, 0, 0};
  bool _computeCenterOfMass = true;
  float _bottomWidth = 0, _bottomLength = 0;
  float _frontSlant = 0, _sideSlant = 0;
  // Limited so that the bottom keeps 1 % of the deck: for width 10 and height 4, _tanSide stops at
  // 10 * 0.5 / 4 * 0.99 = 1.2375, leaving 10 - 2 * 4 * 1.2375 = 0.1.
  float _tanFront = 0, _tanSide = 0;
  float _frontGrowth = 0, _sideGrowth = 0;
  D3DXVECTOR3 _corners[8];
  D3DXVECTOR3 _normalFront, _normalBack, _normalLeft, _normalRight;
  D3DXVECTOR3 _upFront, _upBack, _upLeft, _upRight;
  int _accuracy = 1;
  int _resolution = 8;
  bool _renderOnCall = false;
  float _timeStep = 0;
  // Positions are in unit-box coordinates, -0.5 to 0.5, so a lean enters as _tanSide * _sizeY /
  // _sizeX.
  D3DXVECTOR3 _meshPositions[numVerts], _meshNormals[numVerts];
  D3DXVECTOR2 _meshUV[numVerts];
  DWORD _meshIndices[numInds];
  WaterSample* _samples = nullptr;
  int _allocated = 0;
  int _side = 0;  // 0 until the first complete water step
  float _cellX = 0.001f, _cellZ = 0.001f;
  float _minX = 0, _maxX = 0, _minZ = 0, _maxZ = 0;
  float _grounded = 0;
  bool _meshBuilt = false;
};
