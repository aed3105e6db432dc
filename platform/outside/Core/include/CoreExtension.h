// The channel extension of the value channel as the core library exports it. Only the
// libraries that take these members from the core library include this header, before
// anything else instantiates the class; the others compile their own copy.
#pragma once
#include "ChannelExtension.h"
#include "CoreRef.h"

extern template class CORE_EXPORT ChannelExtension<Daz_FloatChannel>;
