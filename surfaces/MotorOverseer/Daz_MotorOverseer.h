// "MotorOverseer": the traffic manager, one per scene, holding the matrix that the outside
// traffic simulation sets for the vehicle it is placing.
#pragma once
#include "BuiltinChannels.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_MotorOverseer : public R3o_Channel {
 public:
  static const GUID& TypeGuid();
  Daz_MotorOverseer();
  virtual void SetCurrentMatrix(D3DXMATRIX matrix);
  virtual D3DXMATRIX GetCurrentMatrix();

 private:
  D3DXMATRIX _matrix;  // identity until the simulation sets it
};
