// A plug-in whose InitDLL makes no channel.
#include <cstring>

#include "ChannelType.h"
#include "TestPluginExport.h"

class R3o_Channel;

// The type record is filled in properly, so loading gets past GetType and fails only at the null
// channel from InitDLL.
HOST_TEST_EXPORT ChannelType* GetType() {
  static ChannelType type;
  type = ChannelType();
  std::strncpy(type.name, "Host Test Null Init", 78);
  type.typeGuid = MakeGuid("7C0C5A10-4E51-4B0B-9D7E-3A2F6B1C0D03");
  type.baseGuid = type.typeGuid;
  return &type;
}

HOST_TEST_EXPORT R3o_Channel* InitDLL() { return nullptr; }
