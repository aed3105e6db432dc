/*
 * Joins the host's text channel to a property: GetString reads the property's data, while
 * SetString writes both the base channel and the property. Saving, loading and dependency set-up
 * go straight to the common helpers.
 */
#include "ProseAttr.h"

#include "Shared.Zurad.h"

// Pairs with the extern template in the header, which keeps including files from instantiating the
// class themselves.
template class PropertyChannel<Daz_StringChannel, LiveProseAttr>;

const GUID& ProseAttr::TypeGuid() {
  static const GUID guid = MakeGuid("DA0268DB-CE86-46FD-A360-23158B2B7CFB");
  return guid;
}

ProseAttr::ProseAttr() : PropertyChannel(0) {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Indices", "Value", HostTypes::Value, -1), 0);
}

ProseAttr::~ProseAttr() = default;

void ProseAttr::CallChannel() {}

bool ProseAttr::SaveChannel(R3oFileSaver& saver) { return CommonSaveChannel(saver); }

bool ProseAttr::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) { return CommonLoadChannel(loader, group); }

void ProseAttr::DoDependencyInit(R3o_List* list) { CommonDependencyInit(list); }

char* ProseAttr::GetString() {
  // The host hands out a writable buffer; the text stays owned by the property.
  return const_cast<char*>(static_cast<Util::String*>(ValueProperty().GetData())->GetText());
}

void ProseAttr::SetString(const char* text) {
  Daz_StringChannel::SetString(text);
  Util::String value(text);
  SetValueData(&value);
}

// TYPE_TEXT has to agree with the Util::String that GetString casts the data to and SetString
// passes in.
LiveProseAttr::LiveProseAttr()
    : LiveProperty(Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_TEXT, "", Crowd::SCOPE_0, nullptr)) {}

CHANNEL_PLUGIN_ENTRY(ProseAttr, "ProseAttr", ProseAttr::TypeGuid(), ProseAttr::TypeGuid())
