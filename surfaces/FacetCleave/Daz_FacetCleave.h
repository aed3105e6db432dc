// The surface split: the connected, consistently oriented pieces of a linked surface, put
// into a linked collection, which owns them.
#pragma once
#include "Daz_GTS.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_FacetCleave : public R3o_Channel {
 public:
  // 2B0B318D-FC87-495A-BF1C-B58BDD604D7E
  static GUID TypeGuid() { return {0x2B0B318D, 0xFC87, 0x495A, {0xBF, 0x1C, 0xB5, 0x8B, 0xDD, 0x60, 0x4D, 0x7E}}; }
  // The bit of a face's object flags that marks it placed in a piece, while a split runs.
  static const guint GTS_FACE_PASSED;

  Daz_FacetCleave();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

 private:
  // Every compatible face reachable from first through shared edges, into piece.
  void Fill(GtsFace* first, GtsSurface* source, GtsSurface* piece);

  DWORD _surfaceStamp = 0;
  DWORD _collectionStamp = 0;
  Daz_GTS* _service = nullptr;
};
