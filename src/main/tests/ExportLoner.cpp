// The same classes compiled into an unrelated library without the shared declarations: its
// count and its instance are its own.
#include "ExportClasses.h"

EXPORT_TEST_ANSWERS(HubRegistry)
CHANNEL_PLUGIN_ENTRY(Daz_CountedChannel, "Framework export loner", MakeGuid(EXPORT_LONER_TYPE), HostTypes::Value)
