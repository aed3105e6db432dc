// A value channel whose value is the host process's private memory in bytes, read anew on
// every read; -1 when the counters cannot be read.
#include "BuiltinChannels.h"
#include "PluginExport.h"
#include "psapi.h"

namespace {

class Daz_MemoryGauge : public Daz_FloatChannel {
 public:
  // 18501613-7C35-4E99-BC82-FBD03F824170
  static GUID TypeGuid() { return {0x18501613, 0x7C35, 0x4E99, {0xBC, 0x82, 0xFB, 0xD0, 0x3F, 0x82, 0x41, 0x70}}; }

  Daz_MemoryGauge() {
    SetChannelName("MemoryGauge");
    SetChildCreationCount(0);
  }

  float GetFloat() override {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    float value = -1.0f;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&counters),
                             sizeof counters))
      value = static_cast<float>(counters.PrivateUsage);
    SetFloat(value);
    return value;
  }

  // A measurement, not a setting: only the channel's own data, no value block.
  bool SaveChannel(R3oFileSaver& saver) override { return R3o_Channel::SaveChannel(saver); }
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override {
    return R3o_Channel::LoadChannel(loader, group);
  }
  void DoDependencyInit(R3o_List*) override {}
};

}  // namespace

CHANNEL_PLUGIN_ENTRY(Daz_MemoryGauge, "MemoryGauge", Daz_MemoryGauge::TypeGuid(), HostTypes::Value)
