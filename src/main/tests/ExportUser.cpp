/*
 * Links to the hub's template instances instead of making its own.
 */
#include "ExportHub.h"

EXPORT_TEST_ANSWERS(HubRegistry)
CHANNEL_PLUGIN_ENTRY(Daz_CountedChannel, "Framework export user", MakeGuid(EXPORT_USER_TYPE), HostTypes::Value)
