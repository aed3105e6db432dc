// A markup element whose content is one text, written on the element's own line.
#pragma once
#include "Daz_TagNode.h"

class Daz_TagTextNode : public Daz_TagNode {
 public:
  // 85BA440D-291B-40A7-AA78-693DEB7A5D46; its base is the element's type.
  static GUID TypeGuid() { return {0x85BA440D, 0x291B, 0x40A7, {0xAA, 0x78, 0x69, 0x3D, 0xEB, 0x7A, 0x5D, 0x46}}; }

  Daz_TagTextNode();
  void DoDependencyInit(R3o_List*) override {}
  std::string generateXml(int depth) override;
};
