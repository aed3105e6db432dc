// Registers the core library's reference channel with the host.
#include "CoreRef.h"
#include "PluginExport.h"

CHANNEL_PLUGIN_ENTRY(Daz_CoreRef, "CoreRef", Daz_CoreRef::TypeGuid(), Daz_CoreRef::TypeGuid())
