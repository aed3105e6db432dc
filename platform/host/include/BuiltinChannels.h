// The host's built-in channel types. Their virtual operations continue R3o_Channel's order.
#pragma once
#include <string>
#include <vector>
#include "R3o_Channel.h"
#include "d3d9.h"
#include "d3dx9math.h"

class Daz_FloatChannel : public R3o_Channel {
 public:
  Daz_FloatChannel();
  // Calling a value channel evaluates it.
  void CallChannel() override;
  virtual float GetFloat();
  virtual float GetOldFloat();
  virtual void SetFloat(float value);
  virtual float GetDefaultValue();
  virtual void SetDefaultValue(float value);
  virtual bool HasDefaultValue();
  virtual void ResetToDefault();

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

 protected:
  // Reachable by derived channels that store a result without the stamp SetFloat gives.
  float _value = 0.0f;
  float _oldValue = 0.0f;
  float _default = 0.0f;
  bool _hasDefault = false;
};

class Daz_StringChannel : public R3o_Channel {
 public:
  Daz_StringChannel();
  virtual char* GetString();                 // null when no text is set
  virtual void SetString(const char* text);  // null clears the text
  virtual int GetDisplayLines();
  virtual void SetDisplayLines(int lines);
  virtual bool IsMultiLine();
  virtual void SetMultiLine(bool multi);
  virtual bool IsReadOnly();
  virtual void SetReadOnly(bool readOnly);
  virtual wchar_t* GetWString();
  virtual void SetWString(const wchar_t* text);
  virtual bool GetIfUseWChar();  // true once a wide text is set
  virtual size_t GetLength();
  virtual size_t GetWLength();
  virtual void ClearText();

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

 private:
  std::string _text;
  bool _hasText = false;
  std::wstring _wtext;
  bool _hasWText = false;
  int _displayLines = 1;
  bool _multiLine = false;
  bool _readOnly = false;
};

class Daz_VectorChannel : public R3o_Channel {
 public:
  Daz_VectorChannel();
  virtual D3DXVECTOR3 GetVector();
  virtual void SetVector(D3DXVECTOR3 v);

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

 protected:
  D3DXVECTOR3 _vector{0, 0, 0};
};

class Daz_MatrixChannel : public R3o_Channel {
 public:
  Daz_MatrixChannel();
  virtual D3DXMATRIX GetOldMatrix();
  virtual D3DXMATRIX GetMatrix();
  virtual void SetMatrix(D3DXMATRIX m);

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

 protected:
  D3DXMATRIX _matrix;
  D3DXMATRIX _oldMatrix;
};

// A channel that holds device objects. The host calls the invalidation hooks when the
// device is lost or reset; tests trigger them through the engine.
class Daz_DX8_D3DDeviceUse : public R3o_Channel {
 public:
  Daz_DX8_D3DDeviceUse();
  Daz_DX8_D3DDeviceUse(const Daz_DX8_D3DDeviceUse& other);  // a copy is told of the device too
  Daz_DX8_D3DDeviceUse& operator=(const Daz_DX8_D3DDeviceUse& other) = default;
  ~Daz_DX8_D3DDeviceUse() override;
  virtual void InvalidateDeviceObjects();
  virtual void RestoreDeviceObjects();
  virtual void InvalidateDirectGraphics();
};

// Texture-coordinate offsets and scales of an object (the host's record: four offsets, then
// two scales).
struct VertTUVOffset {
  float offset[4] = {0, 0, 0, 0};
  float scale[2] = {1, 1};
};

// A mesh: positions, normals, colours and texture-coordinate sets 0-2, each present or not,
// and one index array of 16- or 32-bit values; the Direct3D buffers built from them on the
// scene's device; a world matrix and a Direct3D primitive type to draw with.
// The geometry is not saved with the scene. The time stamp moves on every change made through
// these operations; a caller that writes the arrays in place sets it itself.
class Daz_DX8_ObjectDataChannel : public Daz_DX8_D3DDeviceUse {
 public:
  Daz_DX8_ObjectDataChannel();
  Daz_DX8_ObjectDataChannel(const Daz_DX8_ObjectDataChannel& other);  // the geometry, not the buffers
  Daz_DX8_ObjectDataChannel& operator=(const Daz_DX8_ObjectDataChannel& other);
  ~Daz_DX8_ObjectDataChannel() override;

  void CallChannel() override;  // draws the object
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void InvalidateDeviceObjects() override;   // drops the buffers
  void InvalidateDirectGraphics() override;  // drops the buffers

  // Drops every array, both counts and the buffers; keeps the polygon type and index width.
  virtual void Release();
  virtual void ReleaseVertexData();
  // Copies the arrays into the buffers that exist; builds none and leaves the stamp alone.
  virtual void UpdateData();
  // Draws the buffers (rebuilt first when they were dropped) with the world matrix.
  virtual void StreamVertexData();
  virtual void StreamTextureMatrices();
  // Reallocate the present arrays at a new size (kept contents, new entries zero, colours
  // 0xFFFFFFFF); a negative count changes nothing.
  virtual void SetVertexCount(int count);
  virtual void SetIndexCount(int count);
  // The setters write one entry below the count and give false otherwise; one on vertex
  // (position) 0 makes its array exist first.
  virtual bool SetIndex(DWORD vertex, int position);
  virtual bool SetVertexPosition(D3DXVECTOR3 position, int index);
  virtual void SetPolygonType(int type);  // a D3DPRIMITIVETYPE; other values change nothing
  virtual void MapTexture(int mapping);
  virtual void MakeSphereTexture();
  virtual void MakeCylinderTexture();
  virtual void CubicTexture();
  virtual void PlanarTexture();
  virtual void MakeObjectSizeBoundrys();
  virtual void NormalizeTexture();
  virtual void RemapTexture();
  virtual void CalculateTextureCoords();
  virtual void SetTUVOffSet(VertTUVOffset offset);
  virtual void CalculateBoundingBox();
  virtual void DoCustomPreRenderStates();
  virtual void SetWorldMatrix(D3DXMATRIX world);
  virtual void RenderForShader();
  virtual void SetDisableObjectClipping(bool disable);

  // Builds the vertex buffer (the 44-byte record, 52 with texture set 2) and, with an index
  // array, the index buffer, in the default pool of the scene's device. False without a
  // device or vertices, or when creation fails; the buffers are built again whenever they
  // are asked for after being dropped.
  virtual bool CreateVertexBuffer();
  virtual bool SetVertexNormal(D3DXVECTOR3 normal, int index);
  virtual bool SetVertexTUCoord(int set, D3DXVECTOR2 uv, int index);
  virtual bool SetVertexColor(DWORD colour, int index);
  virtual bool GetVertexPositionUse();
  virtual bool GetVertexNormalUse();
  virtual bool GetVertexTUUse(int set);
  virtual bool GetVertexColorUse();
  virtual bool GetIfObjectIsVisible();
  virtual bool SetDataToStream();

  // The getters read zero out of range; a vertex array that is absent reads as the buffer
  // holds it (zeros, colour 0xFFFFFFFF).
  virtual int GetVertexCount();
  virtual int GetIndexCount();
  virtual DWORD GetIndexes(DWORD position);
  virtual DWORD GetVertexColor(DWORD index);
  virtual int GetPolygonType();
  virtual int GetTextureMapping();
  virtual DWORD GetFVFlags();  // of the buffer's vertex record
  virtual int GetVertexSize();  // the record's stride: 44, or 52 with texture set 2
  virtual VertTUVOffset GetTUVOffSet();
  virtual D3DXVECTOR3 GetVertexPosition(DWORD index);
  virtual D3DXVECTOR3 GetVertexNormals(DWORD index);
  virtual D3DXVECTOR2 GetVertexTUV(int set, DWORD index);
  virtual D3DXVECTOR3 GetBoundingBoxMin();  // of the positions below the count
  virtual D3DXVECTOR3 GetBoundingBoxMax();
  virtual D3DXMATRIX GetWorldMatrix();  // identity unless set

  // The buffers, or null; no reference is added.
  virtual IDirect3DVertexBuffer9* GetVertexBuffer();
  virtual IDirect3DIndexBuffer9* GetIndexBuffer();

  // The arrays in place, GetVertexCount (GetIndexCount) entries each; null when absent. The
  // index array is in exactly one of its two widths.
  virtual D3DXVECTOR3* GetPositions();
  virtual D3DXVECTOR3* GetNormals();
  virtual D3DCOLOR* GetColours();
  virtual D3DXVECTOR2* GetTexCoords(int set);
  virtual uint16_t* GetIndices16();
  virtual uint32_t* GetIndices32();

  // The host's choice of index width, 32-bit unless asked; kept by Release. Narrowing keeps
  // the low 16 bits of every index.
  void SetShortIndices(bool sixteenBit);
  bool HasShortIndices() const { return _shortIndices; }
  // Calls counted for tests.
  unsigned UpdateDataCalls() const { return _updateCalls; }
  unsigned StreamCalls() const { return _streamCalls; }

 private:
  template <class T>
  struct Column {
    bool used = false;
    std::vector<T> values;
  };
  template <class T>
  bool SetEntry(Column<T>& column, int count, int index, const T& value, const T& fill);
  void CopyGeometry(const Daz_DX8_ObjectDataChannel& other);
  bool BuildBuffers();
  void EnsureBuffers();
  void DropBuffers();
  void CopyToBuffers();
  UINT Stride() const;
  DWORD Fvf() const;

  int _vertexCount = 0;
  int _indexCount = 0;
  Column<D3DXVECTOR3> _positions;
  Column<D3DXVECTOR3> _normals;
  Column<D3DCOLOR> _colours;
  Column<D3DXVECTOR2> _texCoords[3];
  Column<uint16_t> _indices16;
  Column<uint32_t> _indices32;
  bool _shortIndices = false;
  int _polygonType = D3DPT_TRIANGLELIST;
  D3DXMATRIX _world;
  IDirect3DVertexBuffer9* _vertexBuffer = nullptr;
  IDirect3DIndexBuffer9* _indexBuffer = nullptr;
  bool _buffersWanted = false;  // built once: built again when asked for after a drop
  unsigned _updateCalls = 0;
  unsigned _streamCalls = 0;
};

// A container: one list link of any type; calling it calls its children in position order.
class Daz_ChannelList : public R3o_Channel {
 public:
  Daz_ChannelList();
  void CallChannel() override;
};

// Creates a built-in channel of the given type GUID, or null for another type.
R3o_Channel* CreateBuiltinChannel(const GUID& type);
// The static records of the built-in types.
ChannelType* BuiltinChannelType(const GUID& type);
std::vector<ChannelType*> BuiltinChannelTypes();
