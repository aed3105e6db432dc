// "Smooth Arc Value": the length, control-point count or vertex count of a linked curve.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

enum CurveValue : int32_t { CurveLength = 0, CurveControlPoints = 1, CurveVertices = 2 };

class PLUGIN_EXPORT Daz_SmoothArcScalar : public Daz_FloatChannel {
 public:
  static const GUID& TypeGuid();

  Daz_SmoothArcScalar();
  ~Daz_SmoothArcScalar() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;

  virtual void SetCurveValue(CurveValue mode);
  virtual CurveValue GetCurveValue();

 private:
  CurveValue _mode = CurveLength;
};
