// The host's texture and collision-object channels.
#pragma once
#include <cstddef>
#include <vector>
#include "BuiltinChannels.h"
#include "d3d9.h"

// The level-0 description a texture channel gives: eight 32-bit words, width and height last.
static_assert(sizeof(D3DSURFACE_DESC) == 32, "surface description: eight 32-bit words");
static_assert(offsetof(D3DSURFACE_DESC, Width) == 24 && offsetof(D3DSURFACE_DESC, Height) == 28,
              "surface description: width and height last");

// One texture of the scene's device. Only the host's own data is saved: the texture is made
// again by whoever loads it.
class Daz_DX8_Texture : public Daz_DX8_D3DDeviceUse {
 public:
  Daz_DX8_Texture();
  Daz_DX8_Texture(const Daz_DX8_Texture& other);  // shares the texture
  Daz_DX8_Texture& operator=(const Daz_DX8_Texture& other);
  ~Daz_DX8_Texture() override;

  // The texture held, or null; no reference is added for the caller.
  virtual IDirect3DTexture9* GetTexture();
  // Holds the texture (adding a reference) in place of the one held; null holds none.
  virtual void SetTexture(IDirect3DTexture9* texture);
  // Sets the texture held, or null when there is none, on a stage of the scene's device;
  // false without a device or when the device refuses.
  virtual bool SetTextureOnStage(DWORD stage);
  // Loads the texture from a picture file ('\' taken as '/'); a failed load keeps the
  // texture held and returns false.
  virtual bool LoadTextureFromFile(const char* path);
  // Level 0 of the texture held; all zero when there is none.
  virtual D3DSURFACE_DESC GetSurfaceDescription();

  // The device goes away: so does the texture made on it.
  void InvalidateDirectGraphics() override;

 private:
  IDirect3DTexture9* _texture = nullptr;
};

// Triangles of a linked object-data channel (model frame), placed in the world by an optional
// matrix channel, for contact and ray tests.
class Daz_DX8_CollisionObject : public R3o_Channel {
 public:
  enum Links { MeshLink = 0, PlacementLink = 1 };

  Daz_DX8_CollisionObject();

  // Builds the triangles from the mesh on first use and whenever the mesh (or its time stamp)
  // changed; true once they hold a triangle.
  virtual bool IsInitialised();
  // Corners of the triangles' bounding box in the model frame.
  virtual D3DXVECTOR3 GetBoundingBoxMin();
  virtual D3DXVECTOR3 GetBoundingBoxMax();
  // True when the world centre, taken into the model frame, lies at most radius from a
  // triangle. A sphere wholly inside a closed mesh touches none.
  virtual bool SphereTest(D3DXVECTOR3 centre, float radius);
  // The ray from start along direction (its length is the ray's) against the placed
  // triangles: the distance from start to the nearest hit within the ray, or -1. The hit
  // point and the hit triangle's unit normal (by its winding, in the world) are written where
  // given. eitherFace false takes only faces whose normal looks against the ray.
  virtual float RayQuery(D3DXVECTOR3 start, D3DXVECTOR3 direction, D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal,
                         bool eitherFace);

 private:
  struct Triangle {
    D3DXVECTOR3 a, b, c;
  };
  bool Refresh();
  D3DXMATRIX Placement();

  std::vector<Triangle> _triangles;  // model frame
  D3DXVECTOR3 _min{0, 0, 0};
  D3DXVECTOR3 _max{0, 0, 0};
  R3o_Channel* _builtFrom = nullptr;
  DWORD _builtStamp = 0;
};

namespace HostTypes {
extern const GUID Texture;          // "Texture"
extern const GUID CollisionObject;  // "CollisionObject"
}  // namespace HostTypes
