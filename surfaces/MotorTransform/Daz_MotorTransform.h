// "Motor Transform": the traffic manager's matrix as a matrix channel of the scene.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

class Daz_MotorOverseer;

class PLUGIN_EXPORT Daz_MotorTransform : public Daz_MatrixChannel {
 public:
  static const GUID& TypeGuid();
  Daz_MotorTransform();
  void DoDependencyInit(R3o_List* list) override;
  // The manager's matrix on every call; the channel's own matrix is not used. Without a
  // manager: identity, and the manager is looked up again on the next call.
  D3DXMATRIX GetMatrix() override;

 private:
  Daz_MotorOverseer* Manager();
  Daz_MotorOverseer* _manager = nullptr;
};
