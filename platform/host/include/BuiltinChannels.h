// The host's built-in channel types. Their virtual operations continue R3o_Channel's order.
#pragma once
#include <string>
#include <vector>
#include "R3o_Channel.h"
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
  virtual bool IsWide();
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

// Geometry held in memory: positions, normals, colours, three texture-coordinate sets and
// an index array.
class Daz_DX8_ObjectDataChannel : public Daz_DX8_D3DDeviceUse {
 public:
  enum PolygonType { TriangleList = 0, TriangleStrip = 1, LineList = 2, LineStrip = 3, PointList = 4 };

  Daz_DX8_ObjectDataChannel();
  virtual void StreamVertexData();
  virtual int GetVertexCount();
  virtual void SetVertexCount(int count);
  virtual D3DXVECTOR3* GetPositions();
  virtual D3DXVECTOR3* GetNormals();
  virtual D3DCOLOR* GetColours();
  virtual D3DXVECTOR2* GetTexCoords(int set);
  virtual int GetIndexCount();
  virtual void SetIndexCount(int count);
  virtual uint32_t* GetIndices();
  virtual int GetPolygonType();
  virtual void SetPolygonType(int type);

 protected:
  std::vector<D3DXVECTOR3> _positions;
  std::vector<D3DXVECTOR3> _normals;
  std::vector<D3DCOLOR> _colours;
  std::vector<D3DXVECTOR2> _texCoords[3];
  std::vector<uint32_t> _indices;
  int _polygonType = TriangleList;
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
