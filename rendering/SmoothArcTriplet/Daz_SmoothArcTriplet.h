// "Smooth Arc Vector": a point of a linked curve: at a distance along it, a control point or a
// generated vertex, chosen by the "Position" value.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

enum CurveVector : int32_t { CurvePointAtDistance = 0, CurveControlPoint = 1, CurveVertex = 2 };

class PLUGIN_EXPORT Daz_SmoothArcTriplet : public Daz_VectorChannel {
 public:
  static const GUID& TypeGuid();

  Daz_SmoothArcTriplet();
  ~Daz_SmoothArcTriplet() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  D3DXVECTOR3 GetVector() override;
  void SetVector(D3DXVECTOR3 v) override;  // refused: the vector is the curve's

  virtual void SetCurveVector(CurveVector mode);
  virtual CurveVector GetCurveVector();

 private:
  uint32_t _curveStamp = 0;
  float _position = 0.0f;
  D3DXVECTOR3 _vector{0, 0, 0};
  CurveVector _mode = CurvePointAtDistance;
};
