// A screen-space rectangle of one colour and opacity, drawn as two triangles of pre-transformed
// vertices with alpha blending: the background behind a message. It keeps no device objects:
// the quad is drawn from memory on every call.
#pragma once
#include <cstdint>
#include "DebugRendererExport.h"
#include "Math/MathCore.h"
#include "ResourceContainer/ResourceContainer.h"
#include "d3d9.h"

class RectArea;
extern template class DEBUGOUTPUT_EXPORT ResourceContainer<RectArea>;

class DEBUGOUTPUT_EXPORT RectArea : public ResourceContainer<RectArea> {
 public:
  struct VERTEX {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
  };
  struct QUAD {
    QUAD();
    RECT rect;
    float red, green, blue;
    float alpha;
    VERTEX vertices[4];
    uint16_t indices[6];
    IDirect3DBaseTexture9* texture;  // not owned; bound to stage 0 when drawing
  };

  RectArea() = default;
  ~RectArea() override = default;

  void SetRect(const RECT& rect);
  // Each value truncated toward zero; NaN and out-of-range values become INT_MIN.
  void SetRectF(float left, float right, float top, float bottom);
  // Moves the lower corners only; the stored box stays.
  void SetBottom(int bottom);
  void SetColor(const Math::Vec3& colour, float alpha);
  void SetColor(const Math::Vec3& colour);
  void SetAlpha(float alpha);
  void UpdateColour();
  // Sets its three blend states and does not put them back.
  void Render();
  const QUAD& GetQuad() const { return quad; }
  static DWORD GetVertexFVF() { return D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1; }

 protected:
  void OnLose() override { quad.texture = nullptr; }
  int OnRestore() override { return 0; }
  void OnRelease() override {}

 private:
  QUAD quad;
};

static_assert(sizeof(RectArea::VERTEX) == 28, "background vertex is 28 bytes");
