/*
 * Joins the host's value channel to a property: GetFloat reads the property's data, while SetFloat
 * writes both the base channel and the property. Saving, loading and dependency set-up go straight
 * to the common helpers.
 */
#include "ScalarAttr.h"

#include "Shared.Zurad.h"

template class PropertyChannel<Daz_FloatChannel, LiveScalarAttr>;

const GUID& ScalarAttr::TypeGuid() {
  static const GUID guid = MakeGuid("54FC5CC2-E0F5-4190-BBAB-B54BBFB46A61");
  return guid;
}

ScalarAttr::ScalarAttr() : PropertyChannel(0) {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Indices", "Value", HostTypes::Value, -1), 0);
}

ScalarAttr::~ScalarAttr() = default;

void ScalarAttr::CallChannel() {}

bool ScalarAttr::SaveChannel(R3oFileSaver& saver) { return CommonSaveChannel(saver); }

bool ScalarAttr::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) { return CommonLoadChannel(loader, group); }

void ScalarAttr::DoDependencyInit(R3o_List* list) { CommonDependencyInit(list); }

// The cast relies on the property being declared TYPE_FLOAT in LiveScalarAttr.
float ScalarAttr::GetFloat() { return *static_cast<float*>(ValueProperty().GetData()); }

void ScalarAttr::SetFloat(float value) {
  Daz_FloatChannel::SetFloat(value);
  SetValueData(&value);
}

// Static, so the address handed to the parameter outlives the constructor call.
static float s_zero = 0.0f;
LiveScalarAttr::LiveScalarAttr()
    : LiveProperty(Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "", Crowd::SCOPE_0, &s_zero)) {}

CHANNEL_PLUGIN_ENTRY(ScalarAttr, "ScalarAttr", ScalarAttr::TypeGuid(), ScalarAttr::TypeGuid())
