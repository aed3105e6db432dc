// A channel that, on every call, gives as much of the host process's working set back to the
// system as it can.
#include "BuiltinChannels.h"
#include "PluginExport.h"
#include "psapi.h"

namespace {

class Daz_MemoryTrim : public R3o_Channel {
 public:
  // C06C4079-8E79-48DC-9E23-722CB753B825, its own base.
  static GUID TypeGuid() { return {0xC06C4079, 0x8E79, 0x48DC, {0x9E, 0x23, 0x72, 0x2C, 0xB7, 0x53, 0xB8, 0x25}}; }

  Daz_MemoryTrim() {
    SetChannelName("MemoryTrim");
    SetChildCreationCount(0);
  }

  // A trim that fails changes nothing the scene could act on.
  void CallChannel() override { EmptyWorkingSet(GetCurrentProcess()); }
  void DoDependencyInit(R3o_List*) override {}
};

}  // namespace

CHANNEL_PLUGIN_ENTRY(Daz_MemoryTrim, "MemoryTrim", Daz_MemoryTrim::TypeGuid(), Daz_MemoryTrim::TypeGuid())
