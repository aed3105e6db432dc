// A shared library that is not a channel plug-in: it has no GetType and no InitDLL of its own,
// and registers something when it is loaded, as the crowd behaviour libraries do. It links a
// channel plug-in, as they link the crowd toolkit: that library's entry points are not its own.
#include <cstdlib>
#include "TestPluginExport.h"

HOST_TEST_EXPORT int HostTestGoodLive();
HOST_TEST_EXPORT int HostTestNoEntryAnswer() { return 42; }
// Reaches into the linked plug-in, so the link is kept.
HOST_TEST_EXPORT int HostTestNoEntryLinkedLive() { return HostTestGoodLive(); }

namespace {
struct Registration {
  Registration() { setenv("HOST_TEST_NO_ENTRY_REGISTERED", "1", 1); }
} registration;
}  // namespace
