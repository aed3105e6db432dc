/*
 * Turns the vehicle count of one road into a float channel value. When CheckRenderCount() is true,
 * GetFloat() asks the linked traffic channel about the linked road and keeps the answer in the
 * base channel; other calls return that kept value.
 */
#include "Daz_MotorScalar.h"

#include "Daz_MotorLane.h"
#include "Daz_Traffic.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"

namespace {

const GUID kMotorScalarType = {0x25BF02B7, 0xC98A, 0x42BE, {0xBF, 0x48, 0x16, 0x14, 0x99, 0xDA, 0x66, 0x50}};


}  // namespace

const GUID& Daz_MotorScalar::TypeGuid() { return kMotorScalarType; }

Daz_MotorScalar::Daz_MotorScalar() {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Traffic", "Traffic", Daz_Traffic::TypeGuid(), TrafficLink), TrafficLink);
  SetChildCreateType(LinkRecordFor("Road", "Motor Lane", Daz_MotorLane::TypeGuid(), RoadLink), RoadLink);
}

void Daz_MotorScalar::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_Traffic::TypeGuid(), list);
  AddChannelGuidDepend(Daz_MotorLane::TypeGuid(), list);
}

float Daz_MotorScalar::GetFloat() {
  const float held = Daz_FloatChannel::GetFloat();
  if (!CheckRenderCount()) return held;
  auto* traffic = dynamic_cast<Daz_Traffic*>(GetChild(TrafficLink));
  R3o_Channel* road = GetChild(RoadLink);
  // Both links are needed: without a traffic channel of the right type, or without a road, the
  // value is 0.
  const float value = traffic && road ? static_cast<float>(traffic->GetRoadVehicleCount(road)) : 0.0f;
  // The base value is written only on a change.
  if (!(value == held)) Daz_FloatChannel::SetFloat(value);
  return value;
}

CHANNEL_PLUGIN_ENTRY(Daz_MotorScalar, "Motor Scalar", Daz_MotorScalar::TypeGuid(), HostTypes::Value)
