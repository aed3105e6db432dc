// A broken plug-in: GetType without an InitDLL of its own. It links a good plug-in, whose
// InitDLL is in reach but not its own.
#include "ChannelType.h"
#include "TestPluginExport.h"

HOST_TEST_EXPORT int HostTestGoodLive();

HOST_TEST_EXPORT ChannelType* GetType() {
  static ChannelType type;
  return &type;
}

// Reaches into the linked plug-in, so the link is kept.
HOST_TEST_EXPORT int HostTestOnlyTypeLinkedLive() { return HostTestGoodLive(); }
