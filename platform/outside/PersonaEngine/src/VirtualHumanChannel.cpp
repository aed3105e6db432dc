// "Virtual Human": a scene's stand-in of the virtual-human library. It owns one human, gives
// it a head while its "Has head" value is not 0, and points its "HumanRef" reference channel
// at the human. Its value is 1 while the reference on "HeadRef" refers to the human's head,
// else 0, so a scene can see where a head entity was handed.
#include "BuiltinChannels.h"
#include "ChannelExtension.h"
#include "PluginExport.h"
#include "VirtualHuman.h"

class VirtualHumanChannel;
CHANNEL_CLASS_NAME(VirtualHumanChannel);

static const GUID kVirtualHumanType = {0x3C5D82A7, 0x14E9, 0x4B6F, {0xA2, 0x31, 0x7D, 0x90, 0xE4, 0x5B, 0x28, 0xC6}};

class VirtualHumanChannel : public Daz_FloatChannel, public ChannelExtension<VirtualHumanChannel> {
 public:
  VirtualHumanChannel() {
    CE_SetSelf(this);
    SetChildCreationCount(0);
    CreateValueLink("Has head");
    CreateLink(Daz_CoreRef::TypeGuid(), "CoreRef", "HumanRef", 1, false);
    CreateLink(Daz_CoreRef::TypeGuid(), "CoreRef", "HeadRef", 1, false);
  }

  void CallChannel() override {
    if (auto* head = dynamic_cast<Daz_FloatChannel*>(GetChild(0))) _human.SetHasHead(head->GetFloat() != 0.0f);
    if (auto* ref = dynamic_cast<Daz_CoreRef*>(GetChild(1))) ref->SetRef(&_human);
  }

  float GetFloat() override {
    auto* ref = dynamic_cast<Daz_CoreRef*>(GetChild(2));
    Core::WorldEntity* head = _human.GetHeadEntity();
    return ref && head && ref->GetRef() == head ? 1.0f : 0.0f;
  }

 private:
  PersonaEngine::Entities::VirtualHuman _human;
};

CHANNEL_PLUGIN_ENTRY(VirtualHumanChannel, "Virtual Human", kVirtualHumanType, HostTypes::Value)
