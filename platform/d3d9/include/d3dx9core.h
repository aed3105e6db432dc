// D3DX 9 sprites and fonts over the software device.
//
// The font's metrics are the stand-in's own, so tests can state them: every character cell is
// `advance` pixels wide and `lineHeight` high, where lineHeight = |height| and advance = width
// when width > 0, else 3/5 of |height| (truncated, at least 1). "\n" starts a new line. With
// pixels on, glyphs of DejaVu Sans Mono (whatever face name is asked for), fitted to the cell,
// are blended into the back buffer by the colour's alpha.
#pragma once
#include "d3d9.h"

#define D3DXSPRITE_DONOTSAVESTATE 0x01u
#define D3DXSPRITE_DONOTMODIFY_RENDERSTATE 0x02u
#define D3DXSPRITE_OBJECTSPACE 0x04u
#define D3DXSPRITE_BILLBOARD 0x08u
#define D3DXSPRITE_ALPHABLEND 0x10u
#define D3DXSPRITE_SORT_TEXTURE 0x20u

struct ID3DXSprite : public IUnknown {
  // Begin while a batch is open or End while none is give D3DERR_INVALIDCALL.
  virtual HRESULT Begin(DWORD flags) = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

 protected:
  ~ID3DXSprite() = default;
};

struct ID3DXFont : public IUnknown {
  // Measures (DT_CALCRECT: right and bottom set to the text's box, nothing drawn) or draws the
  // text aligned in the rectangle by the DT_ flags; with DT_WORDBREAK lines break at blanks to
  // fit the rectangle's width (a longer word keeps a line of its own). count -1: the whole
  // zero-terminated text. The result is the height of the text; 0 on bad arguments.
  virtual INT DrawTextA(ID3DXSprite* sprite, const char* text, INT count, RECT* rect, DWORD format,
                        D3DCOLOR colour) = 0;
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

 protected:
  ~ID3DXFont() = default;
};

typedef ID3DXSprite* LPD3DXSPRITE;
typedef ID3DXFont* LPD3DXFONT;

HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite);
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                        DWORD pitchAndFamily, const char* faceName, ID3DXFont** font);
