/*
 * Offers one number taken from a linked curve as a float channel. GetFloat does the work: when the
 * render check passes, it asks the curve for the quantity chosen by the mode and stores a changed
 * result in the base class. Other calls return that stored value. The mode is set by SetCurveValue
 * or restored by LoadChannel.
 */
#include "Daz_SmoothArcScalar.h"

#include "Daz_SmoothArc.h"
#include "Defines/SavedBlocks.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"

namespace {
const GUID kSmoothArcScalarType = {0xA42E9242, 0xFEFA, 0x4584, {0x8E, 0x4C, 0xFF, 0x87, 0x2D, 0x05, 0xE3, 0x68}};
}

const GUID& Daz_SmoothArcScalar::TypeGuid() { return kSmoothArcScalarType; }

Daz_SmoothArcScalar::Daz_SmoothArcScalar() {
  SetChannelName("Smooth Arc Value");
  const ChildCreation curve = LinkRecordFor("Curve", "Smooth Arc", Daz_SmoothArc::TypeGuid(), 0);
  SetChildCreationCount(0);
  SetChildCreateType(curve, 0);
}

Daz_SmoothArcScalar::~Daz_SmoothArcScalar() = default;

bool Daz_SmoothArcScalar::SaveChannel(R3oFileSaver& saver) {
  const int32_t mode = _mode;
  return R3o_Channel::SaveChannel(saver) && CoreFramework::SaveFixedBlock(saver, "CVAL", &mode, 4);
}

bool Daz_SmoothArcScalar::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  int32_t mode = 0;
  // The number is not checked against the known modes; GetFloat keeps its held value for one it
  // does not recognise.
  if (CoreFramework::LoadFixedBlock(loader, "CVAL", &mode, 4)) _mode = static_cast<CurveValue>(mode);
  return true;
}

void Daz_SmoothArcScalar::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_SmoothArc::TypeGuid(), list); }

float Daz_SmoothArcScalar::GetFloat() {
  // Read first because it serves both as the answer between passes and as the value a new result
  // is compared with.
  const float held = Daz_FloatChannel::GetFloat();
  if (!CheckRenderCount()) return held;
  float value = held;
  // The cast gives null for an empty link as well as for a channel of another type, and both
  // report 0.
  if (auto* curve = dynamic_cast<Daz_SmoothArc*>(GetChild(0))) {
    switch (_mode) {
      case CurveLength: value = curve->GetLength(); break;
      case CurveControlPoints: value = static_cast<float>(curve->GetControlPointCount()); break;
      case CurveVertices: value = static_cast<float>(curve->GetVertexCount()); break;
      default: break;  // a mode loaded from elsewhere keeps the value
    }
  } else {
    value = 0.0f;
  }
  // Stored in the host's own value; its stamp moves only when the value does.
  if (!(value == held)) Daz_FloatChannel::SetFloat(value);
  return value;
}

void Daz_SmoothArcScalar::SetCurveValue(CurveValue mode) { _mode = mode; }
CurveValue Daz_SmoothArcScalar::GetCurveValue() { return _mode; }

CHANNEL_PLUGIN_ENTRY(Daz_SmoothArcScalar, "Smooth Arc Value", Daz_SmoothArcScalar::TypeGuid(), HostTypes::Value)
