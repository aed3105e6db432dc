// A value channel whose value counts the times it is called.
#include "BuiltinChannels.h"
#include "PluginExport.h"
#include "Shared.Zurad.h"

class CallCountValue : public Daz_FloatChannel {
 public:
  void CallChannel() override { SetFloat(GetFloat() + 1.0f); }
};

CHANNEL_PLUGIN_ENTRY(CallCountValue, "CallCountValue", MakeGuid("5C0A7E21-3B6D-4F0E-9A61-2D8C4B7E1F90"), HostTypes::Value)
