// A one-dimensional minimiser over a list of bounded parameters, and the projector parameter
// search built on it: the parameters that make the unmoved reference points of the projector
// screen land where the manual point shifts moved them.
#pragma once
#include <vector>

#include "d3dx9math.h"

struct ParameterRange {
  float minimum;
  float maximum;
  float* value;
};

class ParameterTweaker {
 public:
  virtual float GetCost() = 0;

  void AddParameter(float minimum, float maximum, float* value);
  void ClearParameters();
  size_t ParameterCount() const { return m_parameters.size(); }
  float GetValue(size_t index) const;
  void SetValue(size_t index, float value);
  // One pass over the list in order.
  void Optimize();
  // Scan, bracket and refinement of one entry; the value found.
  float OptimizeParameter(ParameterRange& range);

 protected:
  float ScanParameter(ParameterRange& range, float step);
  float RefineParameter(ParameterRange& range, float lo, float hi);

  std::vector<ParameterRange> m_parameters;
};

// A bounded value that owns what its range points at.
struct TweakParameter {
  TweakParameter(float minimum, float maximum, float start);
  TweakParameter(const TweakParameter& other);
  TweakParameter& operator=(const TweakParameter& other);

  float minimum;
  float maximum;
  float* value;
  float own;
};

// Parameter order: look-at angle, look-at height, projection angle X, projection angle Y,
// distance, horizontal and vertical field of view, keystone, roll (angles in degrees).
class DistortionParameterTweaker : public ParameterTweaker {
 public:
  enum { kParameters = 9 };
  DistortionParameterTweaker(D3DXVECTOR3 cameraPosition, D3DXVECTOR3 cameraLookAt, D3DXVECTOR3 cameraFov,
                             float radius, const D3DXVECTOR2* shifts, const float* minimums,
                             const float* maximums, const float* starts);

  float GetCost() override;
  void SelectParameters(unsigned mask);
  float Value(int parameter) const { return m_parameters9[parameter].own; }
  const D3DXVECTOR2& Target(int k) const { return m_targets[k]; }
  static const D3DXVECTOR2 kReference[8];

 private:
  void PlaceProjector();
  D3DXVECTOR2 Seen(D3DXVECTOR2 uv) const;

  std::vector<TweakParameter> m_parameters9;
  float m_radius;
  D3DXVECTOR3 m_cameraPosition;
  D3DXVECTOR3 m_cameraFov;
  D3DXVECTOR3 m_cameraLookAt;
  D3DXVECTOR2 m_shifts[8];
  D3DXVECTOR2 m_targets[8];
  D3DXVECTOR3 m_projectorPosition;
  D3DXVECTOR3 m_projectorLookAt;
};

// The projector placement in cylinder terms (angles in radians) as world points.
struct CylinderPlacement {
  D3DXVECTOR3 projectorPosition;
  D3DXVECTOR3 projectorLookAt;
  D3DXVECTOR3 cameraLookAt;
};
CylinderPlacement ConvertCylinderParameters(float lookAtAngle, float lookAtHeight, float projectionAngleX,
                                            float projectionAngleY, float distance, float cameraLookAtAngle,
                                            float cameraLookAtHeight, float radius);
float DegreesToRadians(float degrees);
