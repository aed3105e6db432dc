// Direct3D 9 subset: result codes, the state and format values the channels use, and the
// device and resource interfaces. The device behind them is a software one that records
// what it is asked to do (d3d9software.h).
#pragma once
#include <cstdint>
#include "windows.h"
#include "d3dx9math.h"

// ---- Result codes -------------------------------------------------------------------------
#define D3D9_HR(value) (static_cast<HRESULT>(static_cast<uint32_t>(value)))

#ifndef S_OK
#define S_OK D3D9_HR(0x00000000u)
#endif
#ifndef S_FALSE
// S_FALSE has the top bit clear, so it counts as success. Code that must tell it from S_OK has to
// compare the values.
#define S_FALSE D3D9_HR(0x00000001u)
#endif
#ifndef E_PENDING
// One guard covers the whole group: if E_PENDING is already defined, none of the codes below is
// defined here and the earlier header has to supply them.
#define E_PENDING D3D9_HR(0x8000000Au)
#define E_NOTIMPL D3D9_HR(0x80004001u)
#define E_NOINTERFACE D3D9_HR(0x80004002u)
#define E_POINTER D3D9_HR(0x80004003u)
#define E_ABORT D3D9_HR(0x80004004u)
#define E_FAIL D3D9_HR(0x80004005u)
#define E_UNEXPECTED D3D9_HR(0x8000FFFFu)
#define E_ACCESSDENIED D3D9_HR(0x80070005u)
#define E_HANDLE D3D9_HR(0x80070006u)
#define E_OUTOFMEMORY D3D9_HR(0x8007000Eu)
#define E_INVALIDARG D3D9_HR(0x80070057u)
#endif
#ifndef FAILED
// Both tests read the sign, so they rely on HRESULT being a signed 32-bit type: 0x80004005 becomes
// negative and fails, 0 and 1 succeed.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif
#ifndef HRESULT_CODE
// Keeps the low 16 bits only. D3DERR_DEVICELOST, 0x88760868, gives 0x0868, which is 2152.
#define HRESULT_CODE(hr) (static_cast<uint32_t>(hr) & 0xFFFFu)
#endif
#ifndef HRESULT_FROM_WIN32
// Zero stays S_OK; any other code keeps its low 16 bits under the failure prefix, so 5 becomes
// 0x80070005, the same value as E_ACCESSDENIED. The argument is evaluated twice, so it must have
// no side effects.
#define HRESULT_FROM_WIN32(code) \
  ((code) == 0 ? S_OK : D3D9_HR((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80070000u))
#endif

#define D3D_OK S_OK
// The Direct3D failures are the failure bit, facility 0x876 and a code in the low 16 bits: here
// 0x818, which is 2072.
#define D3DERR_WRONGTEXTUREFORMAT D3D9_HR(0x88760818u)
#define D3DERR_UNSUPPORTEDCOLOROPERATION D3D9_HR(0x88760819u)
#define D3DERR_UNSUPPORTEDCOLORARG D3D9_HR(0x8876081Au)
#define D3DERR_UNSUPPORTEDALPHAOPERATION D3D9_HR(0x8876081Bu)
#define D3DERR_UNSUPPORTEDALPHAARG D3D9_HR(0x8876081Cu)
#define D3DERR_TOOMANYOPERATIONS D3D9_HR(0x8876081Du)
#define D3DERR_CONFLICTINGTEXTUREFILTER D3D9_HR(0x8876081Eu)
#define D3DERR_UNSUPPORTEDFACTORVALUE D3D9_HR(0x8876081Fu)
#define D3DERR_CONFLICTINGRENDERSTATE D3D9_HR(0x88760821u)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER D3D9_HR(0x88760822u)
#define D3DERR_CONFLICTINGTEXTUREPALETTE D3D9_HR(0x88760826u)
#define D3DERR_DRIVERINTERNALERROR D3D9_HR(0x88760827u)
#define D3DERR_NOTFOUND D3D9_HR(0x88760866u)
#define D3DERR_MOREDATA D3D9_HR(0x88760867u)
// Lost and not-reset are two steps of one recovery: while the device is lost a caller can only
// wait, and once TestCooperativeLevel answers D3DERR_DEVICENOTRESET it may call Reset.
#define D3DERR_DEVICELOST D3D9_HR(0x88760868u)
#define D3DERR_DEVICENOTRESET D3D9_HR(0x88760869u)
#define D3DERR_NOTAVAILABLE D3D9_HR(0x8876086Au)
#define D3DERR_OUTOFVIDEOMEMORY D3D9_HR(0x8876017Cu)
#define D3DERR_INVALIDDEVICE D3D9_HR(0x8876086Bu)
#define D3DERR_INVALIDCALL D3D9_HR(0x8876086Cu)
#define D3DERR_DRIVERINVALIDCALL D3D9_HR(0x8876086Du)
#define D3DERR_WASSTILLDRAWING D3D9_HR(0x8876021Cu)
// The top bit is clear, so SUCCEEDED accepts this code although it differs from D3D_OK; a test for
// equality with D3D_OK would take it for a failure.
#define D3DOK_NOAUTOGEN D3D9_HR(0x0876086Fu)

// ---- Plain records ------------------------------------------------------------------------
#ifndef STANDIN_RECT_DEFINED
#define STANDIN_RECT_DEFINED
// Right and bottom lie one past the last column and row, so the width is right - left with nothing
// added.
struct RECT {
  LONG left, top, right, bottom;
};
#endif

struct D3DCOLORVALUE {
  float r, g, b, a;
};

struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Ambient;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Emissive;
  float Power;
};

struct D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};

// Four colours of 16 bytes and one float make 68, and six 4-byte fields make 24. The checks stop
// the build if padding or a wider LONG or DWORD would change a layout.
static_assert(sizeof(D3DMATERIAL9) == 68 && sizeof(D3DVIEWPORT9) == 24 && sizeof(RECT) == 16,
              "Direct3D record layouts");

// Each channel is cut to 8 bits before it is shifted, so an overlarge value wraps instead of
// spilling into its neighbour: 256 becomes 0. D3DCOLOR_ARGB(255, 16, 32, 48) gives 0xFF102030.
#define D3DCOLOR_ARGB(a, r, g, b)                                                      \
  (static_cast<D3DCOLOR>(((static_cast<uint32_t>(a) & 0xFFu) << 24) |                  \
                         ((static_cast<uint32_t>(r) & 0xFFu) << 16) |                  \
                         ((static_cast<uint32_t>(g) & 0xFFu) << 8) | (static_cast<uint32_t>(b) & 0xFFu)))
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xFF, r, g, b)

// ---- Enumerations -------------------------------------------------------------------------
enum D3DTRANSFORMSTATETYPE : uint32_t {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  // The texture matrices are consecutive, so the one for a stage is D3DTS_TEXTURE0 + stage, for
  // stages 0 to 7.
  D3DTS_TEXTURE0 = 16,
  D3DTS_TEXTURE1 = 17,
  D3DTS_TEXTURE2 = 18,
  D3DTS_TEXTURE3 = 19,
  D3DTS_TEXTURE4 = 20,
  D3DTS_TEXTURE5 = 21,
  D3DTS_TEXTURE6 = 22,
  D3DTS_TEXTURE7 = 23,
};
// World matrices start at 256, clear of the view, projection and texture values. The fixed
// uint32_t base of the enum keeps the cast valid for indices that have no named constant.
#define D3DTS_WORLDMATRIX(index) static_cast<D3DTRANSFORMSTATETYPE>((index) + 256)
#define D3DTS_WORLD D3DTS_WORLDMATRIX(0)
#define D3DTS_WORLD1 D3DTS_WORLDMATRIX(1)
#define D3DTS_WORLD2 D3DTS_WORLDMATRIX(2)
#define D3DTS_WORLD3 D3DTS_WORLDMATRIX(3)

// These values index the device's render state array, which has kRenderStateCount (256) entries,
// so an added state must stay below that. Values are passed as DWORDs whatever their real type.
enum D3DRENDERSTATETYPE : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // Fog start, end and density are floats passed as their bit pattern, not converted to integers:
  // 1.0f is sent as 0x3F800000. The point sizes and scales and the two depth bias states work the
  // same way.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_WRAP0 = 128,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  D3DRS_VERTEXBLEND = 151,
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_POINTSIZE = 154,
  D3DRS_POINTSIZE_MIN = 155,
  D3DRS_POINTSPRITEENABLE = 156,
  D3DRS_POINTSCALEENABLE = 157,
  D3DRS_POINTSCALE_A = 158,
  D3DRS_POINTSCALE_B = 159,
  D3DRS_POINTSCALE_C = 160,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_POINTSIZE_MAX = 166,
  // A bit mask, not a switch: 1 is red, 2 green, 4 blue and 8 alpha, so writing colour but not
  // alpha takes 7.
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_BLENDOP = 171,
  D3DRS_SCISSORTESTENABLE = 174,
  D3DRS_SLOPESCALEDEPTHBIAS = 175,
  D3DRS_ANTIALIASEDLINEENABLE = 176,
  D3DRS_TWOSIDEDSTENCILMODE = 185,
  D3DRS_SRGBWRITEENABLE = 194,
  D3DRS_DEPTHBIAS = 195,
  // While this is off, alpha is blended with the same factors and operation as colour, and the
  // three states below have no effect.
  D3DRS_SEPARATEALPHABLENDENABLE = 206,
  D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
};

// Kept per stage in arrays of kStageStateCount (33) entries, which D3DTSS_CONSTANT at 32 exactly
// fills; a higher value needs a larger array.
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_BUMPENVMAT00 = 7,
  D3DTSS_BUMPENVMAT01 = 8,
  D3DTSS_BUMPENVMAT10 = 9,
  D3DTSS_BUMPENVMAT11 = 10,
  // The low 16 bits pick the vertex's texture coordinate set; the upper bits can ask for generated
  // coordinates instead.
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_BUMPENVLSCALE = 22,
  D3DTSS_BUMPENVLOFFSET = 23,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28,
  D3DTSS_CONSTANT = 32,
};

// Filtering and addressing belong to the sampler, apart from the stage states above. The highest
// value, 13, is the last index that kSamplerStateCount (14) allows.
enum D3DSAMPLERSTATETYPE : uint32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  // Another float passed as its bit pattern.
  D3DSAMP_MIPMAPLODBIAS = 8,
  D3DSAMP_MAXMIPLEVEL = 9,
  D3DSAMP_MAXANISOTROPY = 10,
  D3DSAMP_SRGBTEXTURE = 11,
  D3DSAMP_ELEMENTINDEX = 12,
  D3DSAMP_DMAPOFFSET = 13,
};

enum D3DTEXTUREOP : uint32_t {
  // As a stage's colour operation this ends the cascade: that stage and the later ones are not
  // applied.
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  // Adds the arguments and subtracts 0.5, so the second can darken as well as brighten: 0.75 with
  // 0.25 gives 0.5.
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  // Adds the arguments and subtracts their product, which keeps the sum within 1: 0.5 with 0.5
  // gives 0.75.
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
};

// The low four bits name the source and the bits above modify it, so the source must be masked out
// before comparing: D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12, and masking gives 2.
#define D3DTA_SELECTMASK 0x0000000Fu
#define D3DTA_DIFFUSE 0x00000000u
// The result of the previous stage; in stage 0, where there is none, it means the diffuse colour.
#define D3DTA_CURRENT 0x00000001u
#define D3DTA_TEXTURE 0x00000002u
#define D3DTA_TFACTOR 0x00000003u
#define D3DTA_SPECULAR 0x00000004u
#define D3DTA_TEMP 0x00000005u
#define D3DTA_CONSTANT 0x00000006u
#define D3DTA_COMPLEMENT 0x00000010u
#define D3DTA_ALPHAREPLICATE 0x00000020u

// The source and destination are each multiplied by their factor and then combined. With SRCALPHA
// and INVSRCALPHA, a source alpha of 0.25 keeps a quarter of the new colour and three quarters of
// the old.
enum D3DBLEND : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
};

// The value names the winding that is thrown away, not the one that is kept: D3DCULL_CCW draws the
// clockwise faces.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// The new value is on the left and the stored or reference value on the right. One less than each
// constant is a bit set of accepted outcomes, 1 less, 2 equal and 4 greater: D3DCMP_LESSEQUAL is
// 4, and 3 is less or equal.
enum D3DCMPFUNC : uint32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
enum D3DBLENDOP : uint32_t { D3DBLENDOP_ADD = 1 };
// COLOR1 is the vertex's diffuse colour and COLOR2 its specular one; they serve as lighting inputs
// only while D3DRS_COLORVERTEX is on.
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DTEXTUREADDRESS : uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};

// Draw calls count primitives, not vertices, and the type decides the conversion: four primitives
// take 12 vertices as a triangle list, 6 as a strip or fan, 8 as a line list and 5 as a line
// strip.
enum D3DPRIMITIVETYPE : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  // Channels are named from the highest bits down, so in little-endian memory the bytes run blue,
  // green, red, alpha. D3DFMT_A8B8G8R8 has red first in memory.
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_A8 = 28,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A8B8G8R8 = 32,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_L8 = 50,
  D3DFMT_D32 = 71,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D16 = 80,
  D3DFMT_VERTEXDATA = 100,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
};

// Default-pool resources must be released before Reset, which the software device refuses while
// any are alive. Managed ones survive a reset.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};
enum D3DSTATEBLOCKTYPE : uint32_t { D3DSBT_ALL = 1, D3DSBT_PIXELSTATE = 2, D3DSBT_VERTEXSTATE = 3 };

#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_SOFTWAREPROCESSING 0x00000010u
#define D3DUSAGE_DONOTCLIP 0x00000020u
#define D3DUSAGE_POINTS 0x00000040u
#define D3DUSAGE_DYNAMIC 0x00000200u
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400u

#define D3DLOCK_READONLY 0x00000010u
#define D3DLOCK_NOSYSLOCK 0x00000800u
// A promise by the caller not to touch data that earlier draws may still be using; DISCARD instead
// gives up the whole old contents, so everything needed must be written again.
#define D3DLOCK_NOOVERWRITE 0x00001000u
#define D3DLOCK_DISCARD 0x00002000u
#define D3DLOCK_DONOTWAIT 0x00004000u
#define D3DLOCK_NO_DIRTY_UPDATE 0x00008000u

#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

#define D3DFVF_RESERVED0 0x0001u
// The position kinds share bits, so mask first and compare for equality: D3DFVF_XYZB1 is 6, which
// contains the bits of both XYZ (2) and XYZRHW (4).
#define D3DFVF_POSITION_MASK 0x400Eu
#define D3DFVF_XYZ 0x0002u
// Vertices already in screen space, with the reciprocal of w as fourth value; the transforms and
// lighting are skipped for them.
#define D3DFVF_XYZRHW 0x0004u
#define D3DFVF_XYZB1 0x0006u
#define D3DFVF_XYZB2 0x0008u
#define D3DFVF_XYZB3 0x000Au
#define D3DFVF_XYZB4 0x000Cu
#define D3DFVF_XYZB5 0x000Eu
#define D3DFVF_XYZW 0x4002u
#define D3DFVF_NORMAL 0x0010u
#define D3DFVF_PSIZE 0x0020u
#define D3DFVF_DIFFUSE 0x0040u
#define D3DFVF_SPECULAR 0x0080u
// The coordinate set count is a number in bits 8 to 11, not one flag per set. XYZ | NORMAL |
// DIFFUSE | TEX2 is 0x0252, and masking and shifting by 8 gives 2.
#define D3DFVF_TEXCOUNT_MASK 0x0F00u
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x0000u
#define D3DFVF_TEX1 0x0100u
#define D3DFVF_TEX2 0x0200u
#define D3DFVF_TEX3 0x0300u
#define D3DFVF_TEX4 0x0400u
#define D3DFVF_TEX5 0x0500u
#define D3DFVF_TEX6 0x0600u
#define D3DFVF_TEX7 0x0700u
#define D3DFVF_TEX8 0x0800u
#define D3DFVF_LASTBETA_UBYTE4 0x1000u
#define D3DFVF_LASTBETA_D3DCOLOR 0x8000u

#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };

// Describes the back buffer to Reset. AutoDepthStencilFormat matters only when
// EnableAutoDepthStencil is set.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  // In bytes, not vertices; divide by the stride for the vertex count.
  UINT Size;
  DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
  // D3DFMT_INDEX16 or D3DFMT_INDEX32, which sets how many bytes of the buffer one index takes: 2
  // or 4.
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DLOCKED_RECT {
  // Bytes from one row to the next, which may exceed the texels' own size, so step rows by Pitch
  // and never by width. Three 32-bit texels take 12 bytes, but with 4 bytes of padding the pitch
  // is 16.
  INT Pitch;
  void* pBits;
};

// ---- Interfaces ---------------------------------------------------------------------------
// COM-style reference counting: an object starts with one reference and deletes itself when
// the last is released.
struct IUnknown {
  // There is no QueryInterface ahead of this, so the method table differs from the system's
  // interfaces; objects from the two cannot be mixed.
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected and not virtual, so deleting through an interface pointer does not compile and
  // Release stays the way to give an object up. The derived interfaces repeat this.
  ~IUnknown() = default;
};

struct IDirect3DDevice9;

struct IDirect3DResource9 : public IUnknown {
  // By COM convention the returned device carries a new reference, which the caller must release.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;

 protected:
  ~IDirect3DResource9() = default;
};

struct IDirect3DVertexBuffer9 : public IDirect3DResource9 {
  // size 0 locks from offset to the end; a range beyond the buffer is refused.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9 {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

 protected:
  ~IDirect3DIndexBuffer9() = default;
};

struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;

 protected:
  ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // A null rect means the whole level. With a rect, pBits points at its top left texel while Pitch
  // still spans full rows.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;

 protected:
  ~IDirect3DTexture9() = default;
};

struct IDirect3DStateBlock9 : public IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // Capture refreshes the block from the device's current state, and Apply writes the held values
  // back, so a save and restore is Capture, changes, Apply.
  virtual HRESULT Capture() = 0;
  virtual HRESULT Apply() = 0;

 protected:
  ~IDirect3DStateBlock9() = default;
};

enum D3DQUERYTYPE : uint32_t {
  D3DQUERYTYPE_VCACHE = 4,
  D3DQUERYTYPE_RESOURCEMANAGER = 5,
  D3DQUERYTYPE_VERTEXSTATS = 6,
  D3DQUERYTYPE_EVENT = 8,
  D3DQUERYTYPE_OCCLUSION = 9,
};
// An event query has no beginning and is issued with END alone; it marks the point the device has
// to reach.
#define D3DISSUE_END (1u << 0)
#define D3DISSUE_BEGIN (1u << 1)
#define D3DGETDATA_FLUSH (1u << 0)

// Only event queries exist here; an event reports S_FALSE while the device is still busy.
struct IDirect3DQuery9 : public IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DQUERYTYPE GetType() = 0;
  virtual DWORD GetDataSize() = 0;
  virtual HRESULT Issue(DWORD flags) = 0;
  // S_FALSE means not finished yet but passes SUCCEEDED, so a waiting loop must compare with S_OK
  // and handle failures apart, or a lost device could keep it spinning.
  virtual HRESULT GetData(void* data, DWORD size, DWORD flags) = 0;

 protected:
  ~IDirect3DQuery9() = default;
};

struct IDirect3DDevice9 : public IUnknown {
  // Call this before drawing resumes after a loss; its answer tells whether to wait or to Reset.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of 0 with null rects clears the whole viewport. The flags choose which of colour, z
  // and stencil are used.
  virtual HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR colour, float z,
                        DWORD stencil) = 0;

  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) = 0;

  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  // The device state holds a reference on what is bound, so a texture released by its owner stays
  // alive until it is replaced here.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;

  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // baseVertexIndex is added to each index read, and may be negative: index 3 with base 100
  // fetches vertex 103. The minimum index and vertex count give the range used, before the base is
  // added.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
  // Vertices come straight from the caller's memory, so no buffer is needed; the software device's
  // log keeps its own copy of the bytes.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* vertices, UINT stride) = 0;

  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  // Offset and stride are in bytes. The stride should agree with the vertex layout that SetFVF
  // describes, since the two are set separately.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                  UINT* stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer9** indices) = 0;

  virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;

 protected:
  ~IDirect3DDevice9() = default;
};

// Plain pointers that own nothing. Putting const before one of these names fixes the pointer, not
// the object it points to.
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DStateBlock9* LPDIRECT3DSTATEBLOCK9;
typedef IDirect3DQuery9* LPDIRECT3DQUERY9;
