// "Motor Scalar": the count the outside traffic channel gives for one road, once per pass.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_MotorScalar : public Daz_FloatChannel {
 public:
  enum Links { TrafficLink = 0, RoadLink = 1 };
  static const GUID& TypeGuid();
  Daz_MotorScalar();
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;
};
