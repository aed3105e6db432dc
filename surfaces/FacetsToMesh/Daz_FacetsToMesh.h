// Writes a linked surface into a linked object-data channel, with normals smoothed across
// faces or flat, when the surface, the target or the smoothing changed.
#pragma once
#include "Daz_GTS.h"
#include "VaraRavu.h"

class Daz_FacetsToMesh : public R3o_Channel {
 public:
  // B324C791-20AE-4774-8968-B3116426A7F0
  static GUID TypeGuid() { return {0xB324C791, 0x20AE, 0x4774, {0x89, 0x68, 0xB3, 0x11, 0x64, 0x26, 0xA7, 0xF0}}; }

  Daz_FacetsToMesh();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

 private:
  Daz_GTS* _service;
  DWORD _surfaceStamp = 0;
  DWORD _targetStamp = 0;
  bool _smooth = true;
};
