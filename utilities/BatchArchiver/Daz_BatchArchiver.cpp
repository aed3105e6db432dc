// Asks the host to save one of its pool groups, chosen by name and instance number, to a
// file, on every read of its value: 1 when the group was saved, else 0.
#include "BuiltinChannels.h"
#include "Defines/FloatToInt.h"
#include "Engine.h"
#include "PluginExport.h"
#include "PoolGroup.h"
#include "Shared.Zurad.h"

class Daz_BatchArchiver : public Daz_FloatChannel {
 public:
  // 72FD489C-1747-4703-AE22-51F7F4901BB7; its base is the value type.
  static GUID TypeGuid() { return {0x72FD489C, 0x1747, 0x4703, {0xAE, 0x22, 0x51, 0xF7, 0xF4, 0x90, 0x1B, 0xB7}}; }

  Daz_BatchArchiver() {
    SetChannelName("BatchArchiver");
    SetChildCreationCount(0);
    SetChildCreateType(LinkRecordFor("Pool name", "Text", HostTypes::Text, 0), 0);
    SetChildCreateType(LinkRecordFor("Instance number", "Value", HostTypes::Value, 1), 1);
    SetChildCreateType(LinkRecordFor("Filename", "Text", HostTypes::Text, 2), 2);
  }

  void DoDependencyInit(R3o_List* list) override { AddChannelGuidDepend(HostTypes::Text, list); }

  // The value is a result of the last save, never saved itself.
  bool SaveChannel(R3oFileSaver& saver) override { return R3o_Channel::SaveChannel(saver); }
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override {
    return R3o_Channel::LoadChannel(loader, group);
  }

  // Saves again on every read, several times a frame included.
  float GetFloat() override {
    const char* name = TextOf(0);
    const char* file = TextOf(2);
    float result = 0.0f;
    if (name && file) {
      int instance = 0;
      if (auto* number = LinkedChannelAs<Daz_FloatChannel>(GetChild(1), HostTypes::Value))
        instance = CoreFramework::FloatToInt(number->GetFloat());
      R3o_PoolGroup* group = GetEngine() ? GetEngine()->FindPoolGroup(name, instance) : nullptr;
      if (group && group->SaveToFile(file)) result = 1.0f;
    }
    Daz_FloatChannel::SetFloat(result);
    return result;
  }

 private:
  const char* TextOf(int link) {
    auto* child = LinkedChannelAs<Daz_StringChannel>(GetChild(link), HostTypes::Text);
    return child ? child->GetString() : nullptr;
  }
};

CHANNEL_PLUGIN_ENTRY(Daz_BatchArchiver, "BatchArchiver", Daz_BatchArchiver::TypeGuid(), HostTypes::Value)
