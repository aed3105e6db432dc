// A broken plug-in: GetType without InitDLL.
#include "ChannelType.h"
#include "TestPluginExport.h"

HOST_TEST_EXPORT ChannelType* GetType() {
  static ChannelType type;
  return &type;
}
