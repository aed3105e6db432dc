// A plug-in whose GetType gives no type record.
#include "ChannelType.h"
#include "TestPluginExport.h"

class R3o_Channel;

HOST_TEST_EXPORT ChannelType* GetType() { return nullptr; }
HOST_TEST_EXPORT R3o_Channel* InitDLL() { return nullptr; }
