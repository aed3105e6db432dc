// What the crowd toolkit offers crowd libraries besides its channel: a crowd property bound to
// a channel link, thin wrappers over host channels that answer safe defaults without one, and
// the creator of the capsule footprints crowd behaviours keep per member.
#pragma once
#include <cstdint>

#include "Crowd.h"
#include "CrowdGeometry.h"
#include "DeviceChannels.h"
#include "PluginExport.h"

class Daz_SpriteClones;

// A crowd property whose data is the channel found on an owner channel's link.
class PLUGIN_EXPORT ChannelProperty : public Crowd::DataReferenceProperty {
 public:
  ChannelProperty();
  ChannelProperty(const ChannelProperty& other);
  ChannelProperty& operator=(const ChannelProperty& other);

  void ConnectToChannel(R3o_Channel* channel, R3o_Channel* owner, int linkIndex);
  // Follows the channel the owner's link now holds at position 0.
  virtual void Update();

  R3o_Channel* GetChannel() const { return channel; }
  R3o_Channel* GetOwner() const { return owner; }
  int GetLinkIndex() const { return linkIndex; }

 protected:
  R3o_Channel* channel;
  R3o_Channel* owner;
  int linkIndex;
};

class PLUGIN_EXPORT HostMatrix {
 public:
  HostMatrix(Daz_MatrixChannel* channel) : _channel(channel) {}
  explicit HostMatrix(void* channel) : _channel(static_cast<Daz_MatrixChannel*>(channel)) {}
  D3DXMATRIX GetMatrix();

  static D3DXMATRIX dummyMatrix;  // all zero

 private:
  Daz_MatrixChannel* _channel;
};

// A locked view of level 0 of a host texture channel's texture.
class PLUGIN_EXPORT HostTexture {
 public:
  HostTexture(Daz_DX8_Texture* channel);
  explicit HostTexture(void* channel);

  // Reads the channel's level-0 description into the description all instances share.
  void UpdateSurfaceDesc();
  // Width and height of the shared description, refreshed first when there is a channel.
  void GetTextureProportions(int& width, int& height);
  // Read-only. A texture that does not lock, or has no width, stays unlocked with no texel
  // size, and nothing may be read from it.
  void Lock();
  void Unlock();
  static bool LockTexture(IDirect3DTexture9* texture, int& pitch, int& width, int& height, uint8_t*& bits);
  static bool UnlockTexture(IDirect3DTexture9* texture);
  // Texel (x, y) of a locked texture; no bounds check.
  uint8_t* GetPixelData(int x, int y);
  // Copies texel (x, y) when it lies inside the locked texture; z is unused.
  void GetPixel(uint8_t* out, int x, int y, int z);

  bool IsLocked() const { return locked; }
  int GetPitch() const { return pitch; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetBytesPerPixel() const { return bytesPerPixel; }

  static D3DSURFACE_DESC surfaceDesc;

 private:
  Daz_DX8_Texture* _channel;
  bool locked = false;
  int pitch = 0, width = 0, height = 0, bytesPerPixel = 0;
  uint8_t* bits = nullptr;
};

class PLUGIN_EXPORT ObjectData {
 public:
  ObjectData(Daz_DX8_ObjectDataChannel* channel) : _channel(channel) {}
  explicit ObjectData(void* channel) : _channel(static_cast<Daz_DX8_ObjectDataChannel*>(channel)) {}
  int GetIndexCount();
  int GetIndex(int i);
  Math::Vec3 GetVertexPosition(int i);
  Math::Vec3 GetVertexNormal(int i);
  bool VertexNormalsUsed();

  static Math::Vec3 dummyVector;

 private:
  Daz_DX8_ObjectDataChannel* _channel;
};

class PLUGIN_EXPORT CollObject {
 public:
  CollObject(Daz_DX8_CollisionObject* channel) : _channel(channel) {}
  explicit CollObject(void* channel) : _channel(static_cast<Daz_DX8_CollisionObject*>(channel)) {}
  // The ray from a along b against the collision object: result is its answer (-1 for no
  // hit), hit point and normal go to point and normal. False without a channel (nothing
  // written) and for no hit.
  bool RayCollision(Math::Vec3 a, Math::Vec3 b, bool eitherFace, Math::Vec3& point, Math::Vec3& normal,
                    float& result);

  static Math::Vec3 dummyVector;
  static float dummyValue;

 private:
  Daz_DX8_CollisionObject* _channel;
};

// Billboards in a billboard channel's dynamic buffer.
class PLUGIN_EXPORT SpriteClones {
 public:
  SpriteClones(Daz_SpriteClones* channel) : _channel(channel) {}
  explicit SpriteClones(void* channel) : _channel(static_cast<Daz_SpriteClones*>(channel)) {}
  void AddBillboard(const D3DXMATRIX& transform, uint32_t argb);
  void Clear();

 private:
  Daz_SpriteClones* _channel;
};

// Crowd behaviours give Things::Capsule2D as the creator of their capsule parameters: it
// sets slope and intercept only, destroys nothing, and takes 20 bytes a member.
extern template class PLUGIN_EXPORT Crowd::Thing<Math::Capsule2D>;

class PLUGIN_EXPORT Things {
 public:
  static Crowd::Thing<Math::Capsule2D> Capsule2D;

 private:
  Things();
};
