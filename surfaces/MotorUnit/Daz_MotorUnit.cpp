/*
 * Describes a vehicle kind through four child links. The three numeric getters go through
 * Positive(), which reads the link anew on each call, so animated values take effect at once; Do()
 * only calls the linked object and applies none of the numbers.
 */
#include "Daz_MotorUnit.h"

#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"

namespace {

const GUID kMotorUnitType = {0x7ED80978, 0xB1A2, 0x46D7, {0xA0, 0xE7, 0x58, 0x6D, 0x54, 0xD1, 0x3D, 0x3F}};


}  // namespace

const GUID& Daz_MotorUnit::TypeGuid() { return kMotorUnitType; }

Daz_MotorUnit::Daz_MotorUnit() {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Radius", "Value", HostTypes::Value, RadiusLink, 1), RadiusLink);
  SetChildCreateType(LinkRecordFor("Max velocity (u/s)", "Value", HostTypes::Value, VelocityLink, 1), VelocityLink);
  SetChildCreateType(LinkRecordFor("Vehicle Object", "all types are accepted", HostTypes::AnyType, ObjectLink, 2),
                     ObjectLink);
  SetChildCreateType(LinkRecordFor("Occurrence", "Value", HostTypes::Value, OccurrenceLink, 1), OccurrenceLink);
}

void Daz_MotorUnit::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

float Daz_MotorUnit::Positive(int link) {
  auto* value = dynamic_cast<Daz_FloatChannel*>(GetChild(link));
  // An unlinked value counts as 0. The comparison below also turns negatives and NaN into 0: -3
  // gives 0, 2.5 stays 2.5.
  const float v = value ? value->GetFloat() : 0.0f;
  return v > 0.0f ? v : 0.0f;
}

float Daz_MotorUnit::GetRadius() { return Positive(RadiusLink); }
float Daz_MotorUnit::GetMaxVelocity() { return Positive(VelocityLink); }
// The link is tested first to tell unlinked, which gives 1, from linked with 0 or less, which
// gives 0.
float Daz_MotorUnit::GetOccurrence() { return GetChild(OccurrenceLink) ? Positive(OccurrenceLink) : 1.0f; }

void Daz_MotorUnit::Do() {
  if (R3o_Channel* object = GetChild(ObjectLink)) object->CallChannel();
}

CHANNEL_PLUGIN_ENTRY(Daz_MotorUnit, "Motor Unit", Daz_MotorUnit::TypeGuid(), Daz_MotorUnit::TypeGuid())
