/*
 * Gives a channel whose value is three floats held in its property's data. Reads take the floats
 * from that data, and a write goes to both the base channel and the property. Saving, loading and
 * dependency set-up are passed on to the code shared by property channels.
 */
#include "TripletAttr.h"

#include "Shared.Zurad.h"

template class PropertyChannel<Daz_VectorChannel, LiveTripletAttr>;

const GUID& TripletAttr::TypeGuid() {
  static const GUID guid = MakeGuid("FD64E246-6A0C-4C93-BFDC-19D8D5A6DE0A");
  return guid;
}

TripletAttr::TripletAttr() : PropertyChannel(0) {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Indices", "Value", HostTypes::Value, -1), 0);
}

TripletAttr::~TripletAttr() = default;

void TripletAttr::CallChannel() {}

bool TripletAttr::SaveChannel(R3oFileSaver& saver) { return CommonSaveChannel(saver); }

bool TripletAttr::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) { return CommonLoadChannel(loader, group); }

void TripletAttr::DoDependencyInit(R3o_List* list) { CommonDependencyInit(list); }

D3DXVECTOR3 TripletAttr::GetVector() {
  // The property's data must hold at least three floats in a row.
  const float* v = static_cast<const float*>(ValueProperty().GetData());
  return D3DXVECTOR3(v[0], v[1], v[2]);
}

void TripletAttr::SetVector(D3DXVECTOR3 v) {
  // GetVector reads the property and not the base channel, so both are given the value.
  Daz_VectorChannel::SetVector(v);
  const float values[3] = {v.x, v.y, v.z};
  SetValueData(values);
}

static float s_zero[3] = {0.0f, 0.0f, 0.0f};
LiveTripletAttr::LiveTripletAttr()
    : LiveProperty(Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_VECTOR, "", Crowd::SCOPE_0, s_zero)) {}

CHANNEL_PLUGIN_ENTRY(TripletAttr, "TripletAttr", TripletAttr::TypeGuid(), TripletAttr::TypeGuid())
