/*
 * Emits the one compiled copy of both shared templates that the pair's libraries use.
 */
#include "ExportHub.h"

template class ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>;
template class CoreFramework::Singleton<HubRegistry>;

EXPORT_TEST_ANSWERS(HubRegistry)
CHANNEL_PLUGIN_ENTRY(Daz_CountedChannel, "Framework export hub", MakeGuid(EXPORT_HUB_TYPE), HostTypes::Value)
