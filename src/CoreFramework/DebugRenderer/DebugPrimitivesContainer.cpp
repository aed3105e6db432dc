/*
 * Collects debug lines, arrows and spheres in fixed-size stores and draws them through Direct3D 9.
 * Lines are kept as coloured vertex pairs, while arrow heads and spheres are kept as a matrix and
 * colour to be drawn with a mesh supplied at render time. Circles, wire spheres and arrow shafts
 * end up in the line store. Adding returns 0 on success and 1 when refused; a closed container
 * refuses everything and keeps its contents through rendering until it is opened again.
 */
#include "DebugPrimitivesContainer.h"

#include <cmath>
#include "Math/MathCore.h"

namespace {

// A store refuses once its count is above capacity - 2: the last record is never filled.
bool StoreFull(uint32_t count, uint32_t capacity) { return count > capacity - 2; }

D3DCOLORVALUE ToColourValue(const D3DXVECTOR4& c) { return D3DCOLORVALUE{c.x, c.y, c.z, c.w}; }

}  // namespace

DebugPrimitivesContainer::Instance::Instance() : colour(1.0f, 1.0f, 1.0f, 1.0f) {
  D3DXMatrixIdentity(&matrix);
}

DebugPrimitivesContainer::DebugPrimitivesContainer() = default;
DebugPrimitivesContainer::~DebugPrimitivesContainer() = default;

uint32_t DebugPrimitivesContainer::PackColour(const D3DXVECTOR4& colour) {
  return Math::ColourToARGB(colour.x, colour.y, colour.z, colour.w);
}

int DebugPrimitivesContainer::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                                      const D3DXVECTOR4& fromColour, const D3DXVECTOR4& toColour) {
  // With a capacity of 100, index 98 is the last one filled and a count of 99 is refused. The
  // capacity must be at least 2, since the subtraction is unsigned.
  if (closed || StoreFull(lineCount, lineCapacity)) return 1;
  LineVertexPair& line = lines[lineCount];
  line.from = Vertex{from.x, from.y, from.z, PackColour(fromColour)};
  line.to = Vertex{to.x, to.y, to.z, PackColour(toColour)};
  ++lineCount;
  return 0;
}

int DebugPrimitivesContainer::AddLineDir(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                                         float length, const D3DXVECTOR4& fromColour,
                                         const D3DXVECTOR4& toColour) {
  return AddLine(origin, origin + direction * length, fromColour, toColour);
}

// Stores the head as a cone instance and sends the shaft to AddLine. The head takes the tip
// colour, and the shaft blends from the tail colour to it.
int DebugPrimitivesContainer::AddArrow(const D3DXVECTOR3& tail, const D3DXVECTOR3& tip,
                                       float headLength, float headRadius,
                                       const D3DXVECTOR4& tailColour, const D3DXVECTOR4& tipColour) {
  if (closed || StoreFull(arrowCount, arrowCapacity)) return 1;
  Instance& arrow = arrows[arrowCount];
  arrow.colour = tipColour;

  // The local z axis points from the tip back to the tail.
  D3DXVECTOR3 z;
  D3DXVECTOR3 tailFromTip = tail - tip;
  D3DXVec3Normalize(&z, &tailFromTip);
  D3DXVECTOR3 x;
  // For a vertical arrow the cross product of up and z vanishes and cannot be normalised, so a
  // fixed x axis is used.
  if (std::fabs(z.x) < 0.0001f && std::fabs(z.z) < 0.0001f) {
    x = D3DXVECTOR3(0.0f, 0.0f, -1.0f);
  } else {
    D3DXVECTOR3 upCrossZ(z.z, 0.0f, -z.x);
    D3DXVec3Normalize(&x, &upCrossZ);
  }
  D3DXVECTOR3 y;
  D3DXVec3Cross(&y, &z, &x);

  D3DXVECTOR3 tipFromTail = tip - tail;
  float dist = D3DXVec3Length(&tipFromTail);
  D3DXVECTOR3 base;
  // A zero-length arrow takes the long-head branch: dividing by its length would store NaN.
  if (dist > 0.0f && headLength <= dist) {
    D3DXVECTOR3 d = tipFromTail / dist;
    base = tip - d * headLength;
    AddLine(tail, base, tailColour, tipColour);
  } else {
    // A head longer than the arrow is shortened to the whole length and no shaft is drawn.
    headLength = dist;
    base = tail;
  }

  D3DXMATRIX& m = arrow.matrix;
  // The rows are the local axes, the first two scaled by the radius and the third by the head
  // length.
  m = D3DXMATRIX(x.x * headRadius, x.y * headRadius, x.z * headRadius, 0.0f,
                 y.x * headRadius, y.y * headRadius, y.z * headRadius, 0.0f,
                 z.x * headLength, z.y * headLength, z.z * headLength, 0.0f,
                 0.0f, 0.0f, 0.0f, 1.0f);
  // The unit cone's apex (local z -0.5) lands on the tip, its base on B.
  D3DXVECTOR3 centre = base - z * (headLength / 2.0f);
  // With the tail at x = 0, the tip at 10 and a head of 2, the base is at 8 and the centre at 9,
  // so the cone spans 8 to 10.
  m._41 = centre.x;
  m._42 = centre.y;
  m._43 = centre.z;
  ++arrowCount;
  return 0;
}

int DebugPrimitivesContainer::AddArrowDir(const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                                          float length, float headLength, float headRadius,
                                          const D3DXVECTOR4& tailColour,
                                          const D3DXVECTOR4& tipColour) {
  return AddArrow(position, position + direction * length, headLength, headRadius, tailColour,
                  tipColour);
}

int DebugPrimitivesContainer::AddSphere(const D3DXVECTOR3& centre, float radius,
                                        const D3DXMATRIX& rotation, const D3DXVECTOR4& colour) {
  if (closed || StoreFull(sphereCount, sphereCapacity)) return 1;
  Instance& sphere = spheres[sphereCount];
  sphere.colour = colour;
  D3DXMATRIX scale;
  D3DXMatrixScaling(&scale, radius, radius, radius);
  D3DXMatrixMultiply(&sphere.matrix, &scale, &rotation);
  // The position is written last and replaces any translation that came in with the rotation
  // matrix.
  sphere.matrix._41 = centre.x;
  sphere.matrix._42 = centre.y;
  sphere.matrix._43 = centre.z;
  ++sphereCount;
  return 0;
}

// Draws 24 segments of 15 degrees each. The normal must have unit length, because the second
// in-plane axis is its cross product with the first and takes over its length; otherwise the
// circle becomes an ellipse.
int DebugPrimitivesContainer::AddCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& normal,
                                        float radius, const D3DXVECTOR4& colour) {
  if (closed) return 1;
  D3DXVECTOR3 a;
  // For a normal along z the in-plane vector used below would be zero, so the x axis is taken, its
  // sign following the normal.
  if (std::fabs(normal.x) < 0.000001f && std::fabs(normal.y) < 0.000001f) {
    a = D3DXVECTOR3(normal.z > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
  } else {
    D3DXVECTOR3 inPlane(normal.y, -normal.x, 0.0f);
    D3DXVec3Normalize(&a, &inPlane);
  }
  D3DXVECTOR3 b;
  D3DXVec3Cross(&b, &normal, &a);
  auto point = [&](int k) {
    float angle = static_cast<float>(k * Math::Pi / 12.0);
    return centre - a * (radius * Math::Cos(angle)) + b * (radius * Math::Sin(angle));
  };
  D3DXVECTOR3 previous = point(0);
  for (int k = 1; k <= 24; ++k) {
    D3DXVECTOR3 next = point(k);
    // A refusal ends the circle, but segments already added stay in the store.
    if (int result = AddLine(previous, next, colour, colour)) return result;
    previous = next;
  }
  return 0;
}

// Needs up to 72 line records. All three circles are tried, and the first failure is the one
// reported.
int DebugPrimitivesContainer::AddWireSphere(const D3DXVECTOR3& centre, float radius,
                                            const D3DXVECTOR4& colour) {
  int result = 0;
  const D3DXVECTOR3 normals[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (const D3DXVECTOR3& normal : normals) {
    int circle = AddCircle(centre, normal, radius, colour);
    if (result == 0) result = circle;
  }
  return result;
}

// Only the counts are reset; old records stay in memory until overwritten. This works on a closed
// container too.
void DebugPrimitivesContainer::Clear() {
  lineCount = 0;
  arrowCount = 0;
  sphereCount = 0;
}

// A second close is refused and keeps the first name.
int DebugPrimitivesContainer::Close(const std::string& newName) {
  if (closed) return 1;
  closed = true;
  name = newName;
  return 0;
}

// Contents are kept, so new shapes are added after the old ones.
void DebugPrimitivesContainer::Open() {
  closed = false;
  name.clear();
}

void DebugPrimitivesContainer::RenderInstances(IDirect3DDevice9* device, ID3DXMesh* mesh,
                                               D3DMATERIAL9* material, const Instance* store,
                                               uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i) {
    const Instance& instance = store[i];
    material->Diffuse = ToColourValue(instance.colour);
    material->Emissive = ToColourValue(instance.colour * 0.3f);
    float alpha = opacityFactor * instance.colour.w;
    // Alpha is set apart from the colour, as the factor 0.3 also scaled it. An opacity of 0.5 and
    // a colour alpha of 0.8 give 0.4 for both.
    material->Diffuse.a = alpha;
    material->Emissive.a = alpha;
    device->SetMaterial(material);
    device->SetTransform(D3DTS_WORLD, &instance.matrix);
    mesh->DrawSubset(0);
  }
}

// Saves the blend and texture-stage states, draws, then puts them back. The world transform,
// texture 0, material and vertex format stay changed, so callers must set their own afterwards. A
// null argument means nothing is drawn or cleared.
void DebugPrimitivesContainer::Render(IDirect3DDevice9* device, ID3DXMesh* sphereMesh,
                                      ID3DXMesh* coneMesh, D3DMATERIAL9* material, bool clearAfter) {
  if (!device || !sphereMesh || !coneMesh || !material) return;
  if (closed) clearAfter = false;

  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // Line vertices are already in world space.
  device->SetTransform(D3DTS_WORLD, &identity);

  DWORD alphaBlend = 0, srcBlend = 0, destBlend = 0;
  DWORD alphaArg1 = 0, alphaOp = 0, colourArg1 = 0, colourOp = 0;
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &alphaBlend);
  device->GetRenderState(D3DRS_SRCBLEND, &srcBlend);
  device->GetRenderState(D3DRS_DESTBLEND, &destBlend);
  device->GetTextureStageState(0, D3DTSS_ALPHAARG1, &alphaArg1);
  device->GetTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp);
  device->GetTextureStageState(0, D3DTSS_COLORARG1, &colourArg1);
  device->GetTextureStageState(0, D3DTSS_COLOROP, &colourOp);

  if (!alphaBlend) device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Stage 0 passes the diffuse colour and alpha straight through, with no texture involved.
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTexture(0, nullptr);

  if (lineCount > 0) {
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    // Lines carry their own colour and no normals, so lighting is switched off for them. It must
    // return before the meshes, whose material colours take effect only under lighting.
    if (lighting) device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kLineVertexFormat);
    // The pairs are read as one run of vertices, so LineVertexPair must hold just its two vertices
    // without padding. The opacity factor does not apply to lines.
    device->DrawPrimitiveUP(D3DPT_LINELIST, lineCount, lines, sizeof(Vertex));
    if (lighting) device->SetRenderState(D3DRS_LIGHTING, TRUE);
  }
  RenderInstances(device, sphereMesh, material, spheres, sphereCount);
  RenderInstances(device, coneMesh, material, arrows, arrowCount);

  if (clearAfter) Clear();

  if (!alphaBlend) device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_SRCBLEND, srcBlend);
  device->SetRenderState(D3DRS_DESTBLEND, destBlend);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaArg1);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, colourArg1);
  device->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
}
