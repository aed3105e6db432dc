// The scene-local float array.
#include "LocalArray.h"

// Explicit instantiation, so the float array's members are compiled into this plug-in.
template class LocalArray<float>;

CHANNEL_PLUGIN_ENTRY(LocalArray<float>, LocalArrayType<float>::name, LocalArrayType<float>::Guid(),
                     LocalArrayType<float>::Guid())
