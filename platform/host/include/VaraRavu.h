// The host core library: everything a channel calls in the host.
#pragma once
#include "BuiltinChannels.h"
#include "ChannelType.h"
#include "Engine.h"
#include "FileIO.h"
#include "Guid.h"
#include "R3o_Channel.h"
