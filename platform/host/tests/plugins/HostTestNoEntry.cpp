// A shared library that is not a channel plug-in: it has no GetType and no InitDLL.
#include "TestPluginExport.h"

HOST_TEST_EXPORT int HostTestNoEntryAnswer() { return 42; }
