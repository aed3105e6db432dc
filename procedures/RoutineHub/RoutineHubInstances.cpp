// The one instantiation of each shared template; the call library uses these.
#include "ProceduresManager.h"

template class ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>;
template class CoreFramework::Singleton<ProceduresManager>;
