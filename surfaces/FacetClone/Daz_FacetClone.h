// Copies a linked surface into a linked surface channel on every pass it is called.
#pragma once
#include "Daz_GTS.h"
#include "VaraRavu.h"

class Daz_FacetClone : public R3o_Channel {
 public:
  // 50A505D7-C97C-4E12-8DDE-6AE425C7CD49
  static GUID TypeGuid() { return {0x50A505D7, 0xC97C, 0x4E12, {0x8D, 0xDE, 0x6A, 0xE4, 0x25, 0xC7, 0xCD, 0x49}}; }

  Daz_FacetClone();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

 private:
  Daz_GTS* _service;
};
