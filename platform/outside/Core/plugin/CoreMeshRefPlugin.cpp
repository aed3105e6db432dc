// Registers the core library's mesh-object reference channel with the host.
#include "CoreMesh.h"
#include "PluginExport.h"

CHANNEL_PLUGIN_ENTRY(Core::CoreResourceMeshObjectRef, "CoreResourceMeshObjectRef",
                     Core::CoreResourceMeshObjectRef::TypeGuid(), Core::CoreResourceMeshObjectRef::TypeGuid())
