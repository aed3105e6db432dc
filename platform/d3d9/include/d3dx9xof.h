// D3DX .x file saving: templates registered from their text form, data objects checked
// against them, and the text form written by Save. Nothing touches the file before Save.
#pragma once
#include <cstddef>

#include "Guid.h"
#include "d3d9.h"

typedef DWORD D3DXF_FILESAVEOPTIONS;
typedef DWORD D3DXF_FILEFORMAT;
#define D3DXF_FILESAVE_TOFILE 0x00L
#define D3DXF_FILEFORMAT_BINARY 0
#define D3DXF_FILEFORMAT_TEXT 1
#define D3DXF_FILEFORMAT_COMPRESSED 2

#define D3DXFERR_BADOBJECT D3D9_HR(0x88760384u)
#define D3DXFERR_BADVALUE D3D9_HR(0x88760385u)
#define D3DXFERR_BADTYPE D3D9_HR(0x88760386u)
#define D3DXFERR_NOTFOUND D3D9_HR(0x88760387u)
#define D3DXFERR_PARSEERROR D3D9_HR(0x8876038Eu)
#define D3DXFERR_BADFILE D3D9_HR(0x88760391u)
#define D3DXFERR_BADFILETYPE D3D9_HR(0x88760392u)
#define D3DXFERR_BADFILEVERSION D3D9_HR(0x88760393u)

struct ID3DXFileSaveData;

struct ID3DXFileSaveObject : public IUnknown {
  // A top-level object of a registered template; its data is copied. pId may be null.
  virtual HRESULT AddDataObject(const GUID& templateId, const char* name, const GUID* id, size_t size,
                                const void* data, ID3DXFileSaveData** object) = 0;
  // Writes the file with every object added so far.
  virtual HRESULT Save() = 0;

 protected:
  ~ID3DXFileSaveObject() = default;
};

struct ID3DXFileSaveData : public IUnknown {
  virtual HRESULT AddDataObject(const GUID& templateId, const char* name, const GUID* id, size_t size,
                                const void* data, ID3DXFileSaveData** object) = 0;
  virtual HRESULT GetName(char* name, size_t* size) = 0;
  virtual HRESULT GetType(GUID* type) = 0;

 protected:
  ~ID3DXFileSaveData() = default;
};

struct ID3DXFile : public IUnknown {
  // Templates in the .x template syntax, optionally after the "xof 0303txt 0032" header.
  virtual HRESULT RegisterTemplates(const void* data, size_t size) = 0;
  virtual HRESULT CreateSaveObject(const void* fileName, D3DXF_FILESAVEOPTIONS options, D3DXF_FILEFORMAT format,
                                   ID3DXFileSaveObject** object) = 0;

 protected:
  ~ID3DXFile() = default;
};

HRESULT D3DXFileCreate(ID3DXFile** file);

// The retained-mode templates and their extensions, as template text.
extern const char D3DRM_XTEMPLATES[];
extern const unsigned D3DRM_XTEMPLATE_BYTES;
extern const char XEXTENSIONS_TEMPLATES[];
extern const unsigned XEXTENSIONS_TEMPLATE_BYTES;

// Template GUIDs.
extern const GUID TID_D3DRMFrame;
extern const GUID TID_D3DRMFrameTransformMatrix;
extern const GUID TID_D3DRMMesh;
extern const GUID TID_D3DRMMeshNormals;
extern const GUID TID_D3DRMMeshTextureCoords;
