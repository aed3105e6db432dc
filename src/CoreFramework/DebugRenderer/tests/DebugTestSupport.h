// Small helpers the debug-output tests share.
#pragma once
#include "d3dx9.h"

namespace debugtest {

inline D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

}  // namespace debugtest
