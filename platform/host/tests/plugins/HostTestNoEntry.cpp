// A shared library that is not a channel plug-in: it has no GetType and no InitDLL, and
// registers something when it is loaded, as the crowd behaviour libraries do.
#include <cstdlib>
#include "TestPluginExport.h"

HOST_TEST_EXPORT int HostTestNoEntryAnswer() { return 42; }

namespace {
struct Registration {
  Registration() { setenv("HOST_TEST_NO_ENTRY_REGISTERED", "1", 1); }
} registration;
}  // namespace
