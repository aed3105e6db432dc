// The scene-local vector array.
#include "LocalArray.h"

// Forces the template's members to be compiled here, used or not.
template class LocalArray<D3DXVECTOR3>;

CHANNEL_PLUGIN_ENTRY(LocalArray<D3DXVECTOR3>, LocalArrayType<D3DXVECTOR3>::name, LocalArrayType<D3DXVECTOR3>::Guid(),
                     LocalArrayType<D3DXVECTOR3>::Guid())
