/*
 * Offers a point of a linked curve as a vector channel, chosen by the position link. GetVector
 * picks by mode: a point at a distance along the curve, a control point or a vertex. Distance
 * queries are repeated only when the curve's stamp or the position has changed, while the two
 * indexed modes read the curve on each pass.
 */
#include "Daz_SmoothArcTriplet.h"

#include "Daz_SmoothArc.h"
#include "Defines/FloatToInt.h"
#include "Defines/SavedBlocks.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "Engine.h"

namespace {

const GUID kSmoothArcTripletType = {0x6B909770, 0xC271, 0x4510, {0xB4, 0x7A, 0x13, 0x33, 0x2B, 0x36, 0x6C, 0xD8}};


}  // namespace

const GUID& Daz_SmoothArcTriplet::TypeGuid() { return kSmoothArcTripletType; }

Daz_SmoothArcTriplet::Daz_SmoothArcTriplet() {
  SetChannelName("Smooth Arc Vector");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Curve", "Smooth Arc", Daz_SmoothArc::TypeGuid(), 0), 0);
  SetChildCreateType(LinkRecordFor("Position", "Value", HostTypes::Value, 1), 1);
}

Daz_SmoothArcTriplet::~Daz_SmoothArcTriplet() = default;

bool Daz_SmoothArcTriplet::SaveChannel(R3oFileSaver& saver) {
  const int32_t mode = _mode;
  return R3o_Channel::SaveChannel(saver) && CoreFramework::SaveFixedBlock(saver, "CVEC", &mode, 4);
}

bool Daz_SmoothArcTriplet::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  int32_t mode = 0;
  if (CoreFramework::LoadFixedBlock(loader, "CVEC", &mode, 4)) _mode = static_cast<CurveVector>(mode);
  return true;
}

void Daz_SmoothArcTriplet::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_SmoothArc::TypeGuid(), list);
  AddChannelGuidDepend(HostTypes::Value, list);
}

D3DXVECTOR3 Daz_SmoothArcTriplet::GetVector() {
  if (!CheckRenderCount()) return _vector;
  auto* curve = dynamic_cast<Daz_SmoothArc*>(GetChild(0));
  if (!curve) {
    // Forgetting the stamp makes a curve linked later count as changed. The last vector is kept.
    _curveStamp = 0;
    SetTimeStamp();
    return _vector;
  }
  const uint32_t stamp = curve->GetTimeStamp();
  auto* position = dynamic_cast<Daz_FloatChannel*>(GetChild(1));
  // A missing position link counts as 0, the start of the curve or its first point.
  const float p = position ? position->GetFloat() : 0.0f;
  switch (_mode) {
    case CurvePointAtDistance:
      // The stamp covers a rebuilt curve and the comparison a moved position.
      if (stamp != _curveStamp || !(p == _position)) {
        _curveStamp = stamp;
        _position = p;
        _vector = curve->GetPositionAt(p, nullptr);
      }
      break;
    case CurveControlPoint:
      // The range is checked before conversion, so negative and not-a-number positions keep the
      // last vector. With three points, 2.9 gives index 2 and 3.0 is refused.
      if (p >= 0.0f && p < static_cast<float>(curve->GetControlPointCount()))
        _vector = curve->GetControlPointPosition(static_cast<unsigned>(CoreFramework::FloatToInt(p)));
      break;
    case CurveVertex:
      // The same rule applied to the vertex count, which grows with refinement.
      if (p >= 0.0f && p < static_cast<float>(curve->GetVertexCount()))
        _vector = curve->GetVertexPosition(static_cast<DWORD>(CoreFramework::FloatToInt(p)));
      break;
    default:
      break;
  }
  return _vector;
}

void Daz_SmoothArcTriplet::SetVector(D3DXVECTOR3) { ShowDebugMessage("Cannot set vector.", 1); }

void Daz_SmoothArcTriplet::SetCurveVector(CurveVector mode) { _mode = mode; }
CurveVector Daz_SmoothArcTriplet::GetCurveVector() { return _mode; }

CHANNEL_PLUGIN_ENTRY(Daz_SmoothArcTriplet, "Smooth Arc Vector", Daz_SmoothArcTriplet::TypeGuid(),
                     HostTypes::ValueVector)
