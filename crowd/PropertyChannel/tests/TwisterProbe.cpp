// A library with a generator of its own.
#include "MersenneTwister.h"

extern "C" __attribute__((visibility("default"))) uint32_t ProbeNext() { return MersenneTwister::Next(); }
