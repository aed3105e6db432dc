// What the procedure library shares with the procedure call library: the later-generation
// extension over the value channel and the registry's singleton are instantiated once, here
// in RoutineHub, and used by both. These declarations come before anything derives from or
// instantiates the two templates.
#pragma once
#include "ChannelExtension.h"
#include "Defines/Singleton.h"
#include "PluginExport.h"

class ProceduresManager;
extern template class PLUGIN_EXPORT ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>;
extern template class PLUGIN_EXPORT CoreFramework::Singleton<ProceduresManager>;

// The extension a definition channel and a call channel are built on.
typedef ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later> ProcedureChannelExtension;
