// D3DX 9 meshes and buffers: the sphere and cylinder shapes the debug output draws with.
#pragma once
#include "d3d9.h"

enum _D3DXMESH : uint32_t {
  D3DXMESH_32BIT = 0x001,
  D3DXMESH_VB_SYSTEMMEM = 0x010,
  D3DXMESH_VB_MANAGED = 0x020,
  D3DXMESH_VB_WRITEONLY = 0x040,
  D3DXMESH_VB_DYNAMIC = 0x080,
  D3DXMESH_IB_SYSTEMMEM = 0x100,
  D3DXMESH_IB_MANAGED = 0x200,
  D3DXMESH_IB_WRITEONLY = 0x400,
  D3DXMESH_IB_DYNAMIC = 0x800,
  D3DXMESH_SYSTEMMEM = 0x110,
  D3DXMESH_MANAGED = 0x220,
  D3DXMESH_WRITEONLY = 0x440,
  D3DXMESH_DYNAMIC = 0x880,
};

#define D3DXERR_CANNOTMODIFYINDEXBUFFER D3D9_HR(0x88760B54u)
#define D3DXERR_INVALIDMESH D3D9_HR(0x88760B55u)
#define D3DXERR_CANNOTATTRSORT D3D9_HR(0x88760B56u)
#define D3DXERR_SKINNINGNOTSUPPORTED D3D9_HR(0x88760B57u)
#define D3DXERR_TOOMANYINFLUENCES D3D9_HR(0x88760B58u)
#define D3DXERR_INVALIDDATA D3D9_HR(0x88760B59u)
#define D3DXERR_LOADEDMESHASNODATA D3D9_HR(0x88760B5Au)
#define D3DXERR_DUPLICATENAMEDFRAGMENT D3D9_HR(0x88760B5Bu)
#define D3DXERR_CANNOTREMOVELASTITEM D3D9_HR(0x88760B5Cu)

struct ID3DXBuffer : public IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;

 protected:
  ~ID3DXBuffer() = default;
};

struct ID3DXBaseMesh : public IUnknown {
  // Sets the mesh's vertex format, stream 0 and indices on its device and draws the faces of
  // one attribute group.
  virtual HRESULT DrawSubset(DWORD attribute) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetNumBytesPerVertex() = 0;
  virtual DWORD GetOptions() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;
  virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;
  virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;

 protected:
  ~ID3DXBaseMesh() = default;
};

struct ID3DXMesh : public ID3DXBaseMesh {
  // One attribute per face.
  virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
  virtual HRESULT UnlockAttributeBuffer() = 0;

 protected:
  ~ID3DXMesh() = default;
};

typedef ID3DXBuffer* LPD3DXBUFFER;
typedef ID3DXMesh* LPD3DXMESH;
typedef ID3DXBaseMesh* LPD3DXBASEMESH;

// Size in bytes of one vertex of a flexible vertex format.
UINT D3DXGetFVFVertexSize(DWORD fvf);

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

// A sphere about the origin with its poles on the z axis; position and normal per vertex.
// adjacency, when given, receives three face indices per face (0xFFFFFFFF for an open edge).
HRESULT D3DXCreateSphere(IDirect3DDevice9* device, float radius, UINT slices, UINT stacks,
                         ID3DXMesh** mesh, ID3DXBuffer** adjacency);
// A cylinder or cone along z, centred on the origin: radius1 at z = -length/2, radius2 at
// z = +length/2, closed by a cap at each end.
HRESULT D3DXCreateCylinder(IDirect3DDevice9* device, float radius1, float radius2, float length,
                           UINT slices, UINT stacks, ID3DXMesh** mesh, ID3DXBuffer** adjacency);
