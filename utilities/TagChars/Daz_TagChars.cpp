// Hands on a markup element's text as an ordinary text channel.
#include "BuiltinChannels.h"
#include "Daz_TagNode.h"
#include "PluginExport.h"
#include "Shared.Zurad.h"

class Daz_TagChars : public Daz_StringChannel {
 public:
  // 3EF4295A-131A-4E06-9219-A3B0C5409446; its base is the host text type.
  static GUID TypeGuid() { return {0x3EF4295A, 0x131A, 0x4E06, {0x92, 0x19, 0xA3, 0xB0, 0xC5, 0x40, 0x94, 0x46}}; }

  Daz_TagChars() {
    SetChannelName("TagChars");
    SetChildCreationCount(0);
    SetChildCreateType(LinkRecordFor("Element", "TagNode", Daz_TagNode::TypeGuid(), 0), 0);
  }
  void DoDependencyInit(R3o_List* list) override { AddChannelGuidDepend(Daz_TagNode::TypeGuid(), list); }
  // Null without an element.
  char* GetString() override {
    auto* element = LinkedChannelAs<Daz_TagNode>(GetChild(0), Daz_TagNode::TypeGuid());
    return element ? element->GetString() : nullptr;
  }
};

CHANNEL_PLUGIN_ENTRY(Daz_TagChars, "TagChars", Daz_TagChars::TypeGuid(), HostTypes::Text)
