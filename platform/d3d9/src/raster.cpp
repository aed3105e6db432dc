// The rasteriser. Vertices go through world x view x projection and are clipped in clip space
// against the near plane (z >= 0) and against w > 0, which an oblique projection needs: there
// points behind the eye can still have z >= 0. Screen coordinates follow Direct3D 9: pixel
// centres at integer positions, y down, the top-left fill rule, clockwise faces in front.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Defines/FloatToInt.h"
#include "fvf.h"

namespace d3d9 {
namespace {

// Closer to the eye than this counts as behind it: keeps the divide finite.
constexpr float kMinW = 1e-6f;

float StateFloat(const DeviceState& state, D3DRENDERSTATETYPE rs) {
  float f;
  std::memcpy(&f, &state.renderStates[rs], sizeof(f));
  return f;
}

float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof(f));
  return f;
}

uint32_t ReadDword(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint32_t ReadIndex(const uint8_t* p, UINT size) {
  if (size == 4) return ReadDword(p);
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

struct Colour {
  float r, g, b, a;
};
Colour operator+(Colour x, Colour y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
Colour operator*(Colour x, Colour y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
Colour operator*(Colour x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
float Mix(float p, float q, float t) { return p + (q - p) * t; }
Colour Mix(Colour p, Colour q, float t) { return {Mix(p.r, q.r, t), Mix(p.g, q.g, t), Mix(p.b, q.b, t), Mix(p.a, q.a, t)}; }

// Not-a-number counts as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
Colour Clamp01(Colour c) { return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a)}; }

Colour FromArgb(uint32_t c) {
  return {float((c >> 16) & 0xFFu) / 255.0f, float((c >> 8) & 0xFFu) / 255.0f, float(c & 0xFFu) / 255.0f,
          float(c >> 24) / 255.0f};
}
Colour FromValue(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

uint32_t ToArgb(Colour c) {
  auto byte = [](float v) { return uint32_t(CoreFramework::FloatToByte(Clamp01(v) * 255.0f + 0.5f)); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// A vertex after transform and lighting.
struct ClipVertex {
  float x, y, z, w;
  Colour colour;
  float u, v;
};

ClipVertex Mix(const ClipVertex& a, const ClipVertex& b, float t) {
  return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t), Mix(a.w, b.w, t),
          Mix(a.colour, b.colour, t), Mix(a.u, b.u, t), Mix(a.v, b.v, t)};
}

// The clip planes, as signed distances: inside at 0 and above.
float NearDistance(const ClipVertex& v) { return v.z; }
float EyeDistance(const ClipVertex& v) { return v.w - kMinW; }
constexpr float (*kPlanes[])(const ClipVertex&) = {NearDistance, EyeDistance};

// After the divide: the attributes are kept multiplied by q = 1/w, so that interpolating them
// linearly on the screen and dividing by the interpolated q is perspective-correct.
struct ScreenVertex {
  double x, y;
  float z, q;
  Colour colourQ;
  float uQ, vQ;
};

bool Compare(DWORD func, float value, float stored) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < stored;
    case D3DCMP_EQUAL: return value == stored;
    case D3DCMP_LESSEQUAL: return value <= stored;
    case D3DCMP_GREATER: return value > stored;
    case D3DCMP_NOTEQUAL: return value != stored;
    case D3DCMP_GREATEREQUAL: return value >= stored;
    default: return true;
  }
}

Colour BlendFactor(DWORD blend, Colour src, Colour dst) {
  auto all = [](float f) { return Colour{f, f, f, f}; };
  switch (blend) {
    case D3DBLEND_ZERO: return all(0.0f);
    case D3DBLEND_SRCCOLOR: return src;
    case D3DBLEND_INVSRCCOLOR: return {1 - src.r, 1 - src.g, 1 - src.b, 1 - src.a};
    case D3DBLEND_SRCALPHA: return all(src.a);
    case D3DBLEND_INVSRCALPHA: return all(1 - src.a);
    case D3DBLEND_DESTALPHA: return all(dst.a);
    case D3DBLEND_INVDESTALPHA: return all(1 - dst.a);
    case D3DBLEND_DESTCOLOR: return dst;
    case D3DBLEND_INVDESTCOLOR: return {1 - dst.r, 1 - dst.g, 1 - dst.b, 1 - dst.a};
    case D3DBLEND_SRCALPHASAT: {
      float f = std::min(src.a, 1 - dst.a);
      return {f, f, f, 1.0f};
    }
    default: return all(1.0f);  // D3DBLEND_ONE
  }
}

class Rasteriser {
 public:
  Rasteriser(const DeviceState& state, const TexelView* texture, const PixelTarget& target, DWORD fvf)
      : _state(state), _texture(texture), _target(target), _layout(fvf) {
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    // Blend weights are ignored, as with vertex blending off. Pre-transformed positions are
    // screen pixels already, drawn unlit.
    _pretransformed = position == D3DFVF_XYZRHW;
    _usable = _pretransformed || position == D3DFVF_XYZ || (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5);
    D3DXMATRIX world = state.Transform(D3DTS_WORLD), view = state.Transform(D3DTS_VIEW);
    _worldView = world * view;
    _worldViewProjection = _worldView * state.Transform(D3DTS_PROJECTION);
    // Normals go through the inverse transpose, which keeps them normal under uneven scaling.
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &_worldView))
      D3DXMatrixTranspose(&_normalMatrix, &inverse);
    else
      _normalMatrix = _worldView;
    const D3DVIEWPORT9& vp = state.viewport;
    _vpX = vp.X, _vpY = vp.Y, _vpW = vp.Width, _vpH = vp.Height;
    // The viewport is checked against the device size when set; the size can shrink on a reset.
    _vpW = std::min<int64_t>(_vpW, int64_t(target.width) - _vpX);
    _vpH = std::min<int64_t>(_vpH, int64_t(target.height) - _vpY);
  }

  bool Usable() const { return _usable && _vpW > 0 && _vpH > 0; }

  // Reads, transforms and lights one vertex: false when it lies outside the source or holds a
  // value that is not finite. `size` (points only) receives the sprite size in pixels.
  bool Fetch(const VertexSource& source, uint64_t element, ClipVertex& out, float* size) const;

  void Point(const ClipVertex& v, float size);
  void Line(const ClipVertex& a, const ClipVertex& b);
  void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);

 private:
  ScreenVertex Project(const ClipVertex& v) const;
  void FillTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  Colour Sample(float u, float v) const;
  void Fragment(int64_t x, int64_t y, float z, Colour diffuse, float u, float v);

  const DeviceState& _state;
  const TexelView* _texture;
  PixelTarget _target;
  FvfLayout _layout;
  bool _usable = false;
  bool _pretransformed = false;
  D3DXMATRIX _worldView, _worldViewProjection, _normalMatrix;
  int64_t _vpX, _vpY, _vpW, _vpH;
};

bool Rasteriser::Fetch(const VertexSource& source, uint64_t element, ClipVertex& out, float* size) const {
  int64_t vertex = source.first;
  if (source.indices) vertex += ReadIndex(source.indices + element * source.indexSize, source.indexSize);
  else vertex += int64_t(element);
  if (vertex < 0 || source.stride == 0 || uint64_t(vertex) > source.vertexBytes / source.stride) return false;
  uint64_t offset = uint64_t(vertex) * source.stride;
  if (source.vertexBytes - offset < _layout.size) return false;
  const uint8_t* p = source.vertices + offset;

  D3DXVECTOR3 position(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8));
  D3DXVECTOR4 clip(position.x, position.y, position.z, 1.0f);
  // A pre-transformed vertex stays where it is given: its rhw is not divided.
  if (!_pretransformed) D3DXVec3Transform(&clip, &position, &_worldViewProjection);
  out.x = clip.x, out.y = clip.y, out.z = clip.z, out.w = clip.w;
  bool finite = std::isfinite(clip.x) && std::isfinite(clip.y) && std::isfinite(clip.z) && std::isfinite(clip.w);

  out.u = out.v = 0.0f;
  if (_layout.texture0 != FvfLayout::kAbsent) {
    out.u = ReadFloat(p + _layout.texture0);
    if (_layout.texture0Floats > 1) out.v = ReadFloat(p + _layout.texture0 + 4);
    finite = finite && std::isfinite(out.u) && std::isfinite(out.v);
  }

  const bool hasDiffuse = _layout.diffuse != FvfLayout::kAbsent;
  const Colour white = {1, 1, 1, 1};
  if (!_state.renderStates[D3DRS_LIGHTING] || _pretransformed) {
    out.colour = hasDiffuse ? FromArgb(ReadDword(p + _layout.diffuse)) : white;
  } else {
    const D3DMATERIAL9& material = _state.material;
    Colour diffuse = FromValue(material.Diffuse);
    DWORD from = _state.renderStates[D3DRS_DIFFUSEMATERIALSOURCE];
    if (from == D3DMCS_COLOR1 && hasDiffuse) diffuse = FromArgb(ReadDword(p + _layout.diffuse));
    if (from == D3DMCS_COLOR2 && _layout.specular != FvfLayout::kAbsent)
      diffuse = FromArgb(ReadDword(p + _layout.specular));
    // The one light shines from the camera along its view direction; no normal, no light.
    float cosine = 0.0f;
    if (_layout.normal != FvfLayout::kAbsent) {
      const uint8_t* n = p + _layout.normal;
      D3DXVECTOR3 normal(ReadFloat(n), ReadFloat(n + 4), ReadFloat(n + 8)), eyeNormal;
      finite = finite && std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z);
      D3DXVec3TransformNormal(&eyeNormal, &normal, &_normalMatrix);
      D3DXVec3Normalize(&eyeNormal, &eyeNormal);
      cosine = std::max(0.0f, -eyeNormal.z);
    }
    Colour emissive = FromValue(material.Emissive);
    out.colour = {emissive.r + diffuse.r * cosine, emissive.g + diffuse.g * cosine,
                  emissive.b + diffuse.b * cosine, diffuse.a};
  }
  out.colour = Clamp01(out.colour);

  if (size) {
    float s = _layout.pointSize != FvfLayout::kAbsent ? ReadFloat(p + _layout.pointSize)
                                                      : StateFloat(_state, D3DRS_POINTSIZE);
    if (_state.renderStates[D3DRS_POINTSCALEENABLE]) {
      D3DXVECTOR3 eye;
      D3DXVec3TransformCoord(&eye, &position, &_worldView);
      float d = D3DXVec3Length(&eye);
      float a = StateFloat(_state, D3DRS_POINTSCALE_A), b = StateFloat(_state, D3DRS_POINTSCALE_B),
            c = StateFloat(_state, D3DRS_POINTSCALE_C);
      s = float(_state.viewport.Height) * s * std::sqrt(1.0f / (a + b * d + c * d * d));
    }
    s = std::max(s, StateFloat(_state, D3DRS_POINTSIZE_MIN));
    s = std::min(s, StateFloat(_state, D3DRS_POINTSIZE_MAX));
    finite = finite && std::isfinite(s);
    *size = s;
  }
  return finite;
}

ScreenVertex Rasteriser::Project(const ClipVertex& v) const {
  const D3DVIEWPORT9& vp = _state.viewport;
  if (_pretransformed) return {v.x, v.y, v.z, 1.0f, v.colour, v.u, v.v};
  float q = 1.0f / v.w;
  ScreenVertex s;
  s.x = double(_vpX) + (double(v.x) * q + 1.0) * 0.5 * double(vp.Width);
  s.y = double(_vpY) + (1.0 - double(v.y) * q) * 0.5 * double(vp.Height);
  s.z = vp.MinZ + v.z * q * (vp.MaxZ - vp.MinZ);
  s.q = q;
  s.colourQ = v.colour * q;
  s.uQ = v.u * q;
  s.vQ = v.v * q;
  return s;
}

Colour Rasteriser::Sample(float u, float v) const {
  auto texel = [](float t, UINT count) {
    if (!std::isfinite(t)) t = 0.0f;
    float wrapped = t - std::floor(t);  // in [0, 1)
    int32_t i = CoreFramework::FloatToInt(wrapped * float(count));
    return UINT(std::clamp<int32_t>(i, 0, int32_t(count) - 1));
  };
  UINT x = texel(u, _texture->width), y = texel(v, _texture->height);
  Colour c = FromArgb(ReadDword(_texture->texels + size_t(y) * _texture->pitch + size_t(x) * 4));
  if (!_texture->hasAlpha) c.a = 1.0f;
  return c;
}

void Rasteriser::Fragment(int64_t x, int64_t y, float z, Colour diffuse, float u, float v) {
  const auto& rs = _state.renderStates;
  size_t at = size_t(y) * _target.width + size_t(x);
  if (rs[D3DRS_ZENABLE]) {
    if (!Compare(rs[D3DRS_ZFUNC], z, _target.depth[at])) return;
    if (rs[D3DRS_ZWRITEENABLE]) _target.depth[at] = z;
  }

  // Stage 0; CURRENT on the first stage is the diffuse colour. Without a texture the stage
  // passes the diffuse on, whatever its operation.
  Colour colour = Clamp01(diffuse);
  if (_texture) {
    const auto& stage = _state.stageStates[0];
    Colour texel = Sample(u, v);
    auto argument = [&](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? texel : colour; };
    auto combine = [&](DWORD op, DWORD arg1, DWORD arg2) {
      switch (op) {
        case D3DTOP_SELECTARG1: return argument(arg1);
        case D3DTOP_SELECTARG2: return argument(arg2);
        case D3DTOP_MODULATE: return argument(arg1) * argument(arg2);
        default: return colour;
      }
    };
    Colour rgb = combine(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2]);
    Colour alpha = combine(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2]);
    colour = {rgb.r, rgb.g, rgb.b, alpha.a};
  }

  if (rs[D3DRS_ALPHABLENDENABLE]) {
    Colour dst = FromArgb(_target.colour[at]);
    colour = colour * BlendFactor(rs[D3DRS_SRCBLEND], colour, dst) + dst * BlendFactor(rs[D3DRS_DESTBLEND], colour, dst);
  }
  _target.colour[at] = ToArgb(colour);
}

void Rasteriser::Point(const ClipVertex& v, float size) {
  if (!(v.z >= 0.0f && v.w >= kMinW) || !(size > 0.0f)) return;
  ScreenVertex s = Project(v);
  // The sprite covers [centre - size/2, centre + size/2) on both axes; texture coordinates
  // run from (0, 0) at its top left to (1, 1) at its bottom right.
  double left = s.x - size / 2.0, top = s.y - size / 2.0;
  double x0 = std::max<double>(_vpX, std::ceil(left)), x1 = std::min<double>(_vpX + _vpW, std::ceil(left + size));
  double y0 = std::max<double>(_vpY, std::ceil(top)), y1 = std::min<double>(_vpY + _vpH, std::ceil(top + size));
  if (!(x0 < x1 && y0 < y1)) return;
  for (int64_t y = int64_t(y0); y < int64_t(y1); ++y)
    for (int64_t x = int64_t(x0); x < int64_t(x1); ++x)
      Fragment(x, y, s.z, v.colour, float((x - left) / size), float((y - top) / size));
}

void Rasteriser::Line(const ClipVertex& a0, const ClipVertex& b0) {
  ClipVertex a = a0, b = b0;
  for (auto plane : kPlanes) {
    float da = plane(a), db = plane(b);
    if (da < 0 && db < 0) return;
    if (da < 0) a = Mix(a, b, da / (da - db));
    else if (db < 0) b = Mix(a, b, da / (da - db));
  }
  ScreenVertex p = Project(a), q = Project(b);
  // One pixel a step along the longer axis, ends included.
  double dx = q.x - p.x, dy = q.y - p.y;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  double from = xMajor ? p.x : p.y, to = xMajor ? q.x : q.y;
  double lo = std::floor(std::min(from, to) + 0.5), hi = std::floor(std::max(from, to) + 0.5);
  // Only the steps that can land inside the viewport.
  double axisLo = xMajor ? double(_vpX) : double(_vpY);
  double axisHi = axisLo + double(xMajor ? _vpW : _vpH) - 1.0;
  lo = std::max(lo, axisLo), hi = std::min(hi, axisHi);
  double span = to - from;
  for (double step = lo; step <= hi; step += 1.0) {
    double t = span != 0.0 ? std::clamp((step - from) / span, 0.0, 1.0) : 0.0;
    double other = xMajor ? p.y + t * dy : p.x + t * dx;
    double o = std::floor(other + 0.5);
    double x = xMajor ? step : o, y = xMajor ? o : step;
    if (x < _vpX || x >= _vpX + _vpW || y < _vpY || y >= _vpY + _vpH) continue;
    float ft = float(t);
    float w = 1.0f / Mix(p.q, q.q, ft);
    Fragment(int64_t(x), int64_t(y), Mix(p.z, q.z, ft), Mix(p.colourQ, q.colourQ, ft) * w,
             Mix(p.uQ, q.uQ, ft) * w, Mix(p.vQ, q.vQ, ft) * w);
  }
}

void Rasteriser::Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
  // Clipping keeps the winding, so the cut polygon's fan has the triangle's facing.
  std::vector<ClipVertex> polygon = {a, b, c}, next;
  for (auto plane : kPlanes) {
    next.clear();
    for (size_t i = 0; i < polygon.size(); ++i) {
      const ClipVertex& p = polygon[i];
      const ClipVertex& q = polygon[(i + 1) % polygon.size()];
      float dp = plane(p), dq = plane(q);
      if (dp >= 0) next.push_back(p);
      if ((dp >= 0) != (dq >= 0)) next.push_back(Mix(p, q, dp / (dp - dq)));
    }
    polygon.swap(next);
    if (polygon.size() < 3) return;
  }
  std::vector<ScreenVertex> screen;
  for (const ClipVertex& v : polygon) screen.push_back(Project(v));
  for (size_t i = 1; i + 1 < screen.size(); ++i) FillTriangle(screen[0], screen[i], screen[i + 1]);
}

void Rasteriser::FillTriangle(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0) {
  // Positive: clockwise on the screen (y down).
  double area = (b0.x - a.x) * (c0.y - a.y) - (c0.x - a.x) * (b0.y - a.y);
  if (!(area != 0.0) || !std::isfinite(area)) return;
  DWORD cull = _state.renderStates[D3DRS_CULLMODE];
  if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return;
  const ScreenVertex& b = area > 0 ? b0 : c0;
  const ScreenVertex& c = area > 0 ? c0 : b0;
  area = std::fabs(area);

  // Edge functions, positive inside; a pixel centre on an edge belongs to the triangle only
  // when the edge is a top or a left one.
  struct Edge {
    double x0, y0, dx, dy;
    bool topLeft;
    double At(double x, double y) const { return dx * (y - y0) - dy * (x - x0); }
    bool Inside(double x, double y) const {
      double e = At(x, y);
      return e > 0 || (e == 0 && topLeft);
    }
  };
  auto edge = [](const ScreenVertex& p, const ScreenVertex& q) {
    double dx = q.x - p.x, dy = q.y - p.y;
    return Edge{p.x, p.y, dx, dy, (dy == 0 && dx > 0) || dy < 0};
  };
  const Edge bc = edge(b, c), ca = edge(c, a), ab = edge(a, b);

  double x0 = std::max<double>(_vpX, std::ceil(std::min({a.x, b.x, c.x})));
  double x1 = std::min<double>(_vpX + _vpW - 1, std::floor(std::max({a.x, b.x, c.x})));
  double y0 = std::max<double>(_vpY, std::ceil(std::min({a.y, b.y, c.y})));
  double y1 = std::min<double>(_vpY + _vpH - 1, std::floor(std::max({a.y, b.y, c.y})));
  if (!(x0 <= x1 && y0 <= y1)) return;
  for (int64_t y = int64_t(y0); y <= int64_t(y1); ++y) {
    for (int64_t x = int64_t(x0); x <= int64_t(x1); ++x) {
      double px = double(x), py = double(y);
      if (!bc.Inside(px, py) || !ca.Inside(px, py) || !ab.Inside(px, py)) continue;
      float wa = float(bc.At(px, py) / area), wb = float(ca.At(px, py) / area), wc = float(ab.At(px, py) / area);
      float z = a.z * wa + b.z * wb + c.z * wc;
      float w = 1.0f / (a.q * wa + b.q * wb + c.q * wc);
      Colour colour = (a.colourQ * wa + b.colourQ * wb + c.colourQ * wc) * w;
      float u = (a.uQ * wa + b.uQ * wb + c.uQ * wc) * w, v = (a.vQ * wa + b.vQ * wb + c.vQ * wc) * w;
      Fragment(x, y, z, colour, u, v);
    }
  }
}

}  // namespace

void Rasterise(const DeviceState& state, const TexelView* texture, const PixelTarget& target,
               D3DPRIMITIVETYPE type, UINT primitiveCount, const VertexSource& source) {
  Rasteriser raster(state, texture, target, state.fvf);
  if (!raster.Usable()) return;
  const uint64_t count = VertexCountOf(type, primitiveCount);
  const bool points = type == D3DPT_POINTLIST;
  std::vector<ClipVertex> vertices(count);
  std::vector<float> sizes(points ? count : 0);
  std::vector<bool> valid(count);
  for (uint64_t i = 0; i < count; ++i) valid[i] = raster.Fetch(source, i, vertices[i], points ? &sizes[i] : nullptr);

  // A primitive with a vertex that could not be read or is not finite is dropped.
  auto line = [&](uint64_t i, uint64_t j) {
    if (valid[i] && valid[j]) raster.Line(vertices[i], vertices[j]);
  };
  auto triangle = [&](uint64_t i, uint64_t j, uint64_t k) {
    if (valid[i] && valid[j] && valid[k]) raster.Triangle(vertices[i], vertices[j], vertices[k]);
  };
  for (uint64_t p = 0; p < primitiveCount; ++p) {
    switch (type) {
      case D3DPT_POINTLIST:
        if (valid[p]) raster.Point(vertices[p], sizes[p]);
        break;
      case D3DPT_LINELIST: line(2 * p, 2 * p + 1); break;
      case D3DPT_LINESTRIP: line(p, p + 1); break;
      case D3DPT_TRIANGLELIST: triangle(3 * p, 3 * p + 1, 3 * p + 2); break;
      // Every other strip triangle is turned back, so all keep the first one's winding.
      case D3DPT_TRIANGLESTRIP: p % 2 ? triangle(p + 1, p, p + 2) : triangle(p, p + 1, p + 2); break;
      case D3DPT_TRIANGLEFAN: triangle(0, p + 1, p + 2); break;
    }
  }
}

}  // namespace d3d9
