// Test plug-in pair: FrameworkExportHub exports its later-generation extension over the value
// type and its registry singleton; FrameworkExportUser links against it and uses both, so
// one live-object count and one instance serve the two libraries. The declarations come
// before anything derives from the templates.
#pragma once
#include "ChannelExtension.h"
#include "Defines/Singleton.h"
#include "PluginExport.h"

class HubRegistry;
extern template class PLUGIN_EXPORT ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>;
extern template class PLUGIN_EXPORT CoreFramework::Singleton<HubRegistry>;

#include "ExportClasses.h"
