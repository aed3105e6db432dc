// "PickList": an enumeration channel of the outside pick-list library. Its value is the
// current item's number; scenes set it as they set a value.
#pragma once
#include "BuiltinChannels.h"

#define PICKLIST_EXPORT __attribute__((visibility("default")))

class PICKLIST_EXPORT Daz_PickList : public Daz_FloatChannel {
 public:
  enum Mode { ItemIndex = 0, ValueAsNumber = 1 };
  // AB45E013-229E-4123-A29F-57853B9F91EA, its own base.
  static GUID TypeGuid() { return {0xAB45E013, 0x229E, 0x4123, {0xA2, 0x9F, 0x57, 0x85, 0x3B, 0x9F, 0x91, 0xEA}}; }

  Daz_PickList();
  // ValueAsNumber: the value as it is; ItemIndex: the item's number, the value truncated
  // (0 for a negative or not-a-number value); other modes give 0.
  virtual float GetFloatExt(int mode);
};
