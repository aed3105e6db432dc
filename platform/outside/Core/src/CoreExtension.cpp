// The one source of the core library that compiles the channel framework: the exported
// value-channel extension.
#include "CoreExtension.h"

template class ChannelExtension<Daz_FloatChannel>;
