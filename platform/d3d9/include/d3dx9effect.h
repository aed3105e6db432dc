// D3DX 9 effects. There is no shader compiler here: an effect file is read as effect text by a
// parser of our own that keeps the parameters (float, float2 to float4, float4x4, texture),
// the techniques and their passes. Pass states are kept but never applied, and shader code is
// skipped unseen, so the software device draws an effect's passes as it draws anything else.
#pragma once
#include "d3d9.h"
#include "d3dx9mesh.h"

// Parameters and techniques are addressed by name: a handle is the name's text.
typedef const char* D3DXHANDLE;

#define D3DXFX_DONOTSAVESTATE (1u << 0)
#define D3DXFX_DONOTSAVESHADERSTATE (1u << 1)
#define D3DXFX_DONOTSAVESAMPLERSTATE (1u << 2)
#define D3DXFX_NOT_CLONEABLE (1u << 11)

struct D3DXMACRO {
  const char* Name;
  const char* Definition;
};

// Neither exists here: the text has no preprocessor and effects share no pool.
struct ID3DXInclude;
struct ID3DXEffectPool;

struct ID3DXEffect : public IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

  // The technique of that name, or null.
  virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
  virtual D3DXHANDLE GetCurrentTechnique() = 0;
  // An unknown name fails and keeps the current technique; so does a call between Begin and End.
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;

  // Starts the current technique: passes (when given) receives its pass count. The flags are
  // taken and ignored, as no state is saved. Begin while begun, BeginPass out of range or with
  // a pass open, EndPass with none open and End while not begun give D3DERR_INVALIDCALL.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;

  // The effect holds no default-pool objects: both only mark the device's loss and return.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

  // By parameter name. An unknown name, a parameter of another type or a null pointer gives
  // D3DERR_INVALIDCALL and changes nothing. SetVector and GetVector take float2 to float4
  // parameters by their leading components (GetVector fills the rest with 0); SetTexture holds
  // a reference on the texture (null clears it); GetTexture adds one for the caller.
  virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
  virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
  virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

 protected:
  ~ID3DXEffect() = default;
};

typedef ID3DXEffect* LPD3DXEFFECT;
typedef ID3DXEffectPool* LPD3DXEFFECTPOOL;
typedef ID3DXInclude* LPD3DXINCLUDE;

// Reads the effect text of a file. A file that is not there gives
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); a syntax error or a text without a technique gives
// D3DXERR_INVALIDDATA, with errors (when given) receiving the zero-terminated message
// "FILE(LINE): error: WHAT". The first technique is current. defines and include are not used
// (no preprocessor); pool must be null. The creation counts in the device's fail switch.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* file, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors);
