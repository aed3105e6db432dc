#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "d3d9software.h"
#include "d3dx9mesh.h"
#include "d3dx9tex.h"
#include "win32/errors.h"

#include <stb_image.h>

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* path, IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !path) return D3DERR_INVALIDCALL;
  struct stat info {};
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

  d3d9::SoftwareDevice::Creation creation(d3d9::SoftwareDevice::From(device));
  if (FAILED(creation.Result())) return creation.Result();

  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> rgba(stbi_load(path, &width, &height, &channels, 4), stbi_image_free);
  if (!rgba || width <= 0 || height <= 0) return D3DXERR_INVALIDDATA;

  IDirect3DTexture9* created = nullptr;
  HRESULT hr = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &created, nullptr);
  if (FAILED(hr)) return hr;
  D3DLOCKED_RECT locked{};
  hr = created->LockRect(0, &locked, nullptr, 0);
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  // Decoded bytes are R, G, B, A; an A8R8G8B8 texel is the little-endian word ARGB.
  const stbi_uc* source = rgba.get();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * static_cast<size_t>(locked.Pitch);
    for (int x = 0; x < width; ++x, source += 4) {
      row[x * 4 + 0] = source[2];
      row[x * 4 + 1] = source[1];
      row[x * 4 + 2] = source[0];
      row[x * 4 + 3] = source[3];
    }
  }
  created->UnlockRect(0);
  *texture = created;
  return D3D_OK;
}
