/*
 * Keeps one quad in memory and submits it in a single indexed draw. Box and colour are written by
 * separate setters that do not disturb each other, so they can be set in either order, with or
 * without a device. The colour setters store the float parts first and then pack them into all
 * four corners; Render only reads the result.
 */
#include "RectArea.h"

#include <cstring>
#include "Defines/FloatToInt.h"

template class ResourceContainer<RectArea>;

RectArea::QUAD::QUAD() {
  std::memset(this, 0, sizeof(*this));
  // Corners run top left, top right, bottom left, bottom right; both triangles wind clockwise, so
  // culling treats them alike.
  const uint16_t triangles[6] = {0, 1, 2, 3, 2, 1};
  std::memcpy(indices, triangles, sizeof(indices));
}

void RectArea::SetRect(const RECT& rect) {
  quad.rect = rect;
  const float xs[4] = {float(rect.left), float(rect.right), float(rect.left), float(rect.right)};
  const float ys[4] = {float(rect.top), float(rect.top), float(rect.bottom), float(rect.bottom)};
  for (int i = 0; i < 4; ++i) {
    VERTEX& v = quad.vertices[i];
    v.x = xs[i];
    v.y = ys[i];
    v.z = 0.0f;
    v.rhw = 0.0f;
    // Bit 0 of the index means right, bit 1 bottom: corner 2 gets u 0, v 1.
    v.u = float(i & 1);
    v.v = float(i >> 1);
  }
}

void RectArea::SetRectF(float left, float right, float top, float bottom) {
  RECT rect{CoreFramework::FloatToInt(left), CoreFramework::FloatToInt(top),
            CoreFramework::FloatToInt(right), CoreFramework::FloatToInt(bottom)};
  SetRect(rect);
}

void RectArea::SetBottom(int bottom) {
  quad.vertices[2].y = float(bottom);
  quad.vertices[3].y = float(bottom);
}

void RectArea::SetColor(const Math::Vec3& colour, float alpha) {
  // Stored first, because the call below packs all four parts.
  quad.alpha = alpha;
  SetColor(colour);
}

void RectArea::SetColor(const Math::Vec3& colour) {
  quad.red = colour.x;
  quad.green = colour.y;
  quad.blue = colour.z;
  UpdateColour();
}

void RectArea::SetAlpha(float alpha) {
  quad.alpha = alpha;
  UpdateColour();
}

void RectArea::UpdateColour() {
  D3DCOLOR colour = Math::ColourToARGB(quad.red, quad.green, quad.blue, quad.alpha);
  for (VERTEX& v : quad.vertices) v.colour = colour;
}

void RectArea::Render() {
  if (!device) return;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetFVF(GetVertexFVF());
  device->SetTexture(0, quad.texture);
  device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, quad.indices, D3DFMT_INDEX16,
                                 quad.vertices, sizeof(VERTEX));
}
