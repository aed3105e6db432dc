/*
 * Turns control points into a polyline by repeated corner cutting and answers length and distance
 * queries about it. On a render pass StreamVertexData lets ReadLinks pull the inputs, and
 * generateCurve runs only when they differ from the held points, refinement or closed flag. The
 * result is written through the base class's setters, because the overrides here refuse every
 * caller. The length is worked out on demand, shared by GetLength and GetPositionAt, and marked
 * stale by each rebuild. LoadChannel can also rebuild the curve directly from saved points.
 */
#include "Daz_SmoothArc.h"

#include <cmath>
#include <cstring>

#include "Defines/FloatToInt.h"
#include "Defines/SavedBlocks.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "Engine.h"

namespace {

const GUID kSmoothArcType = {0x04D17FD8, 0x3580, 0x4767, {0xAA, 0xAC, 0xB5, 0x48, 0xDA, 0xE7, 0x33, 0x07}};


D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float wa, float wb) {
  // Each product rounded to single precision before the sum.
  return D3DXVECTOR3(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 d = b - a;
  return D3DXVec3Length(&d);
}

D3DXVECTOR3 Unit(D3DXVECTOR3 v) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, &v);
  return n;
}

}  // namespace

const GUID& Daz_SmoothArc::TypeGuid() { return kSmoothArcType; }

Daz_SmoothArc::Daz_SmoothArc() {
  SetChannelName("Smooth Arc");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Amount of control points", "Value", HostTypes::Value, AmountLink), AmountLink);
  ChildCreation current = LinkRecordFor("Current control point", "Value", HostTypes::Value, CurrentPointLink, 0);
  current.flag2 = 1;  // the curve writes this one
  SetChildCreateType(current, CurrentPointLink);
  SetChildCreateType(LinkRecordFor("Current control point vector", "Value Vector", HostTypes::ValueVector, PointVectorLink),
                     PointVectorLink);
  SetChildCreateType(LinkRecordFor("Refinement", "Value", HostTypes::Value, RefinementLink), RefinementLink);
  SetChildCreateType(LinkRecordFor("Closed", "Value", HostTypes::Value, ClosedLink), ClosedLink);
}

Daz_SmoothArc::~Daz_SmoothArc() = default;

bool Daz_SmoothArc::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  const uint8_t closed = _closed ? 1 : 0, checks = _checksForUpdates ? 1 : 0;
  // With update checks on, the points are left out of the save, because the links supply them on a
  // later render pass. The zero count also ends the save before CPTS.
  const uint32_t count = _checksForUpdates ? 0u : static_cast<uint32_t>(_controlPoints.size());
  if (!CoreFramework::SaveFixedBlock(saver, "REFN", &_refinement, 4) ||
      !CoreFramework::SaveFixedBlock(saver, "CLSD", &closed, 1) ||
      !CoreFramework::SaveFixedBlock(saver, "CHCK", &checks, 1) ||
      !CoreFramework::SaveFixedBlock(saver, "CPSZ", &count, 4))
    return false;
  if (count == 0) return true;
  std::vector<float> xyz;
  for (const D3DXVECTOR3& p : _controlPoints) xyz.insert(xyz.end(), {p.x, p.y, p.z});
  // Three 4-byte floats make 12 bytes a point, so three points give a block of 36 bytes.
  return CoreFramework::SaveFixedBlock(saver, "CPTS", xyz.data(), 12 * count);
}

bool Daz_SmoothArc::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  int32_t refinement = 0;
  uint8_t flag = 0;
  uint32_t count = 0;
  // A block that fails to load leaves its field as it was. Refinement and the closed flag must be
  // read before the points, since generateCurve below uses both.
  if (CoreFramework::LoadFixedBlock(loader, "REFN", &refinement, 4)) _refinement = refinement;
  if (CoreFramework::LoadFixedBlock(loader, "CLSD", &flag, 1)) _closed = flag != 0;
  if (CoreFramework::LoadFixedBlock(loader, "CHCK", &flag, 1)) _checksForUpdates = flag != 0;
  // The count is checked before it sizes the buffer, so a damaged value cannot ask for a huge
  // allocation.
  if (CoreFramework::LoadFixedBlock(loader, "CPSZ", &count, 4) && count > 0 && count <= kMaxVertices) {
    std::vector<float> xyz(3 * static_cast<size_t>(count));
    if (CoreFramework::LoadFixedBlock(loader, "CPTS", xyz.data(), 12 * count)) {
      // The saved points replace those held: a channel loaded again must not hold them twice.
      _controlPoints.clear();
      for (uint32_t i = 0; i < count; ++i) _controlPoints.emplace_back(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
      generateCurve();
    }
  }
  return true;
}

void Daz_SmoothArc::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Value, list);
  AddChannelGuidDepend(HostTypes::ValueVector, list);
}

void Daz_SmoothArc::InvalidateDeviceObjects() {
  Daz_DX8_ObjectDataChannel::InvalidateDeviceObjects();
  // StreamVertexData creates the buffer again on a later pass, even when the inputs have not
  // changed.
  _vertexBufferWanted = true;
}

// Dropping the points along with the geometry makes the next successful ReadLinks see a different
// count, so the curve is rebuilt once its links are good again.
void Daz_SmoothArc::Release() {
  _controlPoints.clear();
  _lengthStale = true;
  Daz_DX8_ObjectDataChannel::Release();
}

void Daz_SmoothArc::SetVertexCount(int) { ShowDebugMessage("Cannot set vertex count.", 1); }
void Daz_SmoothArc::SetIndexCount(int) { ShowDebugMessage("Cannot set index count.", 1); }
bool Daz_SmoothArc::SetIndex(DWORD, int) {
  ShowDebugMessage("Cannot set index.", 1);
  return false;
}
bool Daz_SmoothArc::SetVertexPosition(D3DXVECTOR3, int) {
  ShowDebugMessage("Cannot set vertex position.", 1);
  return false;
}
void Daz_SmoothArc::SetPolygonType(int) { ShowDebugMessage("Cannot set polygon type.", 1); }

// Reads the count, refinement, closed flag and points from the links; false when the curve
// was emptied for a missing link or too few (or too many) points.
bool Daz_SmoothArc::ReadLinks() {
  auto* amount = dynamic_cast<Daz_FloatChannel*>(GetChild(AmountLink));
  const float amountValue = amount ? amount->GetFloat() : 0.0f;
  // The negated comparison also turns away not-a-number. The upper test is against the bound plus
  // one because the amount is truncated: 1048576.5 still counts as 1048576 points, and 2.9 as two.
  if (!amount || !(amountValue >= 2.0f) || amountValue >= float(kMaxVertices) + 1.0f) {
    Release();
    return false;
  }
  const int n = CoreFramework::FloatToInt(amountValue);
  // A missing refinement or closed link keeps the held setting, whereas a missing amount,
  // current-point or vector link empties the curve.
  int32_t r = _refinement;
  if (auto* refinement = dynamic_cast<Daz_FloatChannel*>(GetChild(RefinementLink))) {
    r = CoreFramework::FloatToInt(refinement->GetFloat());
    if (r < 1) r = 0;
  }
  bool c = _closed;
  if (auto* closed = dynamic_cast<Daz_FloatChannel*>(GetChild(ClosedLink))) c = closed->GetFloat() >= 1.0f;
  // Equal counts are settled first, which keeps the index into _controlPoints in range when the
  // loop compares point by point.
  bool unchanged = static_cast<size_t>(n) == _controlPoints.size() && r == _refinement && c == _closed;

  auto* current = dynamic_cast<Daz_FloatChannel*>(GetChild(CurrentPointLink));
  if (!current) {
    Release();
    return false;
  }
  std::vector<D3DXVECTOR3> points;
  points.reserve(static_cast<size_t>(n));
  // Writing i selects the point that the vector link then yields, so the write has to precede the
  // read. Reading goes on after the first difference because a rebuild needs the whole set.
  for (int i = 0; i < n; ++i) {
    current->SetFloat(static_cast<float>(i));
    auto* vector = dynamic_cast<Daz_VectorChannel*>(GetChild(PointVectorLink));  // the write may relink
    if (!vector) {
      Release();
      return false;
    }
    const D3DXVECTOR3 p = vector->GetVector();
    if (unchanged) {
      const D3DXVECTOR3& held = _controlPoints[static_cast<size_t>(i)];
      unchanged = p.x == held.x && p.y == held.y && p.z == held.z;
    }
    points.push_back(p);
  }
  if (!unchanged) {
    _controlPoints = std::move(points);
    _refinement = r;
    _closed = c;
    generateCurve();
  }
  return true;
}

void Daz_SmoothArc::StreamVertexData() {
  if (CheckRenderCount()) {
    // With checks off the links are not touched and the present curve is drawn. A failed read has
    // just emptied the curve, so there is nothing to stream.
    if (_checksForUpdates && !ReadLinks()) return;
    if (_vertexBufferWanted) {
      CreateVertexBuffer();
      _vertexBufferWanted = false;
    }
  }
  Daz_DX8_ObjectDataChannel::StreamVertexData();
}

void Daz_SmoothArc::generateCurve() {
  std::vector<D3DXVECTOR3> p = _controlPoints;
  // Two points or fewer stay as they are: cutting a single segment would only add vertices on the
  // same line.
  if (p.size() > 2) {
    if (_closed) {
      // Wrapping the ends puts the closing segment at both ends of the list: A, B, C becomes C, A,
      // B, C, A.
      p.insert(p.begin(), _controlPoints.back());
      p.push_back(_controlPoints.front());
    }
    for (int32_t pass = 0; pass < _refinement; ++pass) {
      // Each segment yields two vertices, and an open curve adds its two end points: 3 open points
      // give 6, while 5 wrapped ones give 8.
      const size_t next = _closed ? 2 * (p.size() - 1) : 2 * (p.size() - 1) + 2;
      if (next > kMaxVertices) break;  // each pass doubles the vertices: stop before the bound
      std::vector<D3DXVECTOR3> q;
      q.reserve(next);
      // Cutting alone would pull an open curve away from its ends, so the first and last points
      // are carried through each pass.
      if (!_closed) q.push_back(p.front());
      for (size_t i = 0; i + 1 < p.size(); ++i) {
        q.push_back(Lerp(p[i], p[i + 1], 0.75f, 0.25f));
        q.push_back(Lerp(p[i], p[i + 1], 0.25f, 0.75f));
      }
      if (!_closed) q.push_back(p.back());
      p = std::move(q);
    }
    if (_closed) {
      // Both ends lie on the closing segment, so moving them to its midpoint joins the loop
      // without a gap or overlap. For (0,0), (1,0), (1,1) the meeting point is (0.5,0.5). Both are
      // copied before either is overwritten.
      const D3DXVECTOR3 first = p.front(), last = p.back();
      const D3DXVECTOR3 m = first + (last - first) * 0.5f;
      p.back() = m;
      p.front() = m;
    }
  }
  // The base version is named on purpose: this class's Release would also clear the control points
  // the curve was just built from.
  Daz_DX8_ObjectDataChannel::Release();
  const int count = static_cast<int>(p.size());
  Daz_DX8_ObjectDataChannel::SetVertexCount(count);
  Daz_DX8_ObjectDataChannel::SetIndexCount(count);
  for (int i = 0; i < count; ++i) {
    Daz_DX8_ObjectDataChannel::SetVertexPosition(p[static_cast<size_t>(i)], i);
    Daz_DX8_ObjectDataChannel::SetIndex(static_cast<DWORD>(i), i);
  }
  Daz_DX8_ObjectDataChannel::SetPolygonType(D3DPT_LINESTRIP);
  CreateVertexBuffer();
  _lengthStale = true;
  // Channels that cache an answer from this curve compare the stamp to learn that it was rebuilt.
  SetTimeStamp();
}

float Daz_SmoothArc::GetLength() {
  if (!_lengthStale) return _length;
  float length = 0.0f;
  const int v = GetVertexCount();
  // Writing the test as i + 1 < v gives an empty curve or a single vertex the length 0.
  for (int i = 0; i + 1 < v; ++i)
    length += Distance(GetVertexPosition(static_cast<DWORD>(i)), GetVertexPosition(static_cast<DWORD>(i + 1)));
  _length = length;
  _lengthStale = false;
  return _length;
}

D3DXVECTOR3 Daz_SmoothArc::GetPositionAt(float d, D3DXVECTOR3* direction) {
  const int v = GetVertexCount();
  auto vertex = [&](int i) { return GetVertexPosition(static_cast<DWORD>(i)); };
  if (v < 2) {  // no segment: the one vertex (or the origin), no direction
    if (direction) *direction = D3DXVECTOR3(0, 0, 0);
    return v == 1 ? vertex(0) : D3DXVECTOR3(0, 0, 0);
  }
  D3DXVECTOR3 result, along;
  if (!(d > 0.0f)) {  // not a number counts as the start
    result = vertex(0);
    along = vertex(1) - vertex(0);
  } else if (d >= GetLength()) {
    result = vertex(v - 1);
    along = vertex(v - 1) - vertex(v - 2);
  } else {
    // Walks the segments until their summed length reaches d. With two unit segments and d = 1.5,
    // the second brings the sum to 2, t is 0.5 and the result lies halfway along it. A d that
    // falls exactly on a vertex takes the segment ending there, which also decides the direction.
    float sum = 0.0f;
    int k = 1;
    float s = 0.0f;
    for (; k < v; ++k) {
      s = Distance(vertex(k - 1), vertex(k));
      sum += s;
      if (sum >= d) break;
    }
    if (k >= v) k = v - 1;  // rounding left the sum just short of d: the last segment
    // The length s can be zero when the walk ran out on a last segment whose ends coincide; the
    // guard then gives that segment's start instead of dividing by zero.
    const float t = s > 0.0f ? (d - (sum - s)) / s : 0.0f;
    along = vertex(k) - vertex(k - 1);
    result = vertex(k - 1) + along * t;
  }
  if (direction) *direction = Unit(along);
  return result;
}

unsigned Daz_SmoothArc::GetControlPointCount() { return static_cast<unsigned>(_controlPoints.size()); }

D3DXVECTOR3 Daz_SmoothArc::GetControlPointPosition(unsigned i) {
  return i < _controlPoints.size() ? _controlPoints[i] : D3DXVECTOR3(0, 0, 0);
}

// Switching checks off freezes the curve at its present points and makes SaveChannel write them.
void Daz_SmoothArc::SetChecksForUpdates(bool checks) { _checksForUpdates = checks; }
bool Daz_SmoothArc::GetChecksForUpdates() { return _checksForUpdates; }

CHANNEL_PLUGIN_ENTRY(Daz_SmoothArc, "Smooth Arc", Daz_SmoothArc::TypeGuid(), HostTypes::ObjectData)
