// "Motor Lane Route": an object-data channel whose drawing is the road network reachable from
// its linked road, so a scene shows the network like any mesh.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

class Daz_MotorLane;

class PLUGIN_EXPORT Daz_MotorLaneRoute : public Daz_DX8_ObjectDataChannel {
 public:
  static const GUID& TypeGuid();
  Daz_MotorLaneRoute();
  void DoDependencyInit(R3o_List* list) override;
  void StreamVertexData() override;

 private:
  Daz_MotorLane* _road = nullptr;
};
