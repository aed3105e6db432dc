// An attribute of a markup element: a name and a value, each the text of a linked text channel.
#pragma once
#include <string>

#include "PluginExport.h"

class PLUGIN_EXPORT Daz_TagProp : public R3o_Channel {
 public:
  // 502F3A36-ED9F-475E-9A8A-CF68D07E5790, its own base.
  static GUID TypeGuid() { return {0x502F3A36, 0xED9F, 0x475E, {0x9A, 0x8A, 0xCF, 0x68, 0xD0, 0x7E, 0x57, 0x90}}; }

  Daz_TagProp();
  void DoDependencyInit(R3o_List* list) override;

  // Empty when nothing is linked or its text is null.
  std::string GetName();
  std::string GetValue();

 private:
  std::string TextOf(int link);
};
