/*
 * Reads the inherited float raw or as a whole item number: 2.9 gives item 2, and -1 gives 0.
 */
#include "Daz_PickList.h"

#include <cmath>

#include "PluginExport.h"

Daz_PickList::Daz_PickList() { SetChannelName("PickList"); }

float Daz_PickList::GetFloatExt(int mode) {
  const float value = GetFloat();
  if (mode == ValueAsNumber) return value;
  if (mode == ItemIndex) return value > 0 ? std::trunc(value) : 0.0f;
  return 0.0f;
}

CHANNEL_PLUGIN_ENTRY(Daz_PickList, "PickList", Daz_PickList::TypeGuid(), Daz_PickList::TypeGuid())
