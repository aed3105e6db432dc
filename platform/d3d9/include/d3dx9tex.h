// D3DX 9 texture loading from picture files.
#pragma once
#include "d3d9.h"

// A picture file (PNG, JPEG, BMP and DIB, TGA, PPM, HDR) as an A8R8G8B8 texture of one level in
// the managed pool. A file that is not there gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
// one that cannot be decoded D3DXERR_INVALIDDATA; the creation counts in the device's fail
// switch.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* path, IDirect3DTexture9** texture);
