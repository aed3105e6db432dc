// A markup element: a name, attributes and child elements repeated a counted number of times;
// its text value is the element tree written one element a line, indented with tabs.
#pragma once
#include <string>

#include "BuiltinChannels.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_TagNode : public Daz_StringChannel {
 public:
  // 522B65F1-FE7E-4E4D-BACB-06D852927A81, its own base.
  static GUID TypeGuid() { return {0x522B65F1, 0xFE7E, 0x4E4D, {0xBA, 0xCB, 0x06, 0xD8, 0x52, 0x92, 0x7A, 0x81}}; }

  Daz_TagNode();
  ~Daz_TagNode() override;
  void DoDependencyInit(R3o_List* list) override;

  // Regenerated once per render pass, then kept as the channel's text.
  char* GetString() override;
  // The element's text at depth (the top element at -1); empty without a name.
  virtual std::string generateXml(int depth);

 protected:
  // Links 0 "Name" and 1 "Attributes".
  void createTagChildren();
  std::string generateAttributes();
  // The name on link 0; false when nothing is linked there or its text is null.
  bool ElementName(std::string& name);
};
