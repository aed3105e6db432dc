/*
 * Exports the probe as a plug-in channel of value type.
 */
#include "CommandProbe.h"
#include "PluginExport.h"

CHANNEL_PLUGIN_ENTRY(Daz_CommandProbe, Daz_CommandProbe::kTypeName, Daz_CommandProbe::kType, HostTypes::Value)
