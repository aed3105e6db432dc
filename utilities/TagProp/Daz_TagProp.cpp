/*
 * Supplies an attribute's two texts to the element that writes it, reading the linked channels
 * anew on each call.
 */
#include "Daz_TagProp.h"

#include "BuiltinChannels.h"
#include "Shared.Zurad.h"

Daz_TagProp::Daz_TagProp() {
  SetChannelName("TagProp");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Name", "Text", HostTypes::Text, 0), 0);
  SetChildCreateType(LinkRecordFor("Value", "Text", HostTypes::Text, 1), 1);
}

void Daz_TagProp::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Text, list); }

// A missing link, another kind of channel and a null string all become empty. The element then
// drops a nameless attribute but keeps an empty value.
std::string Daz_TagProp::TextOf(int link) {
  auto* text = LinkedChannelAs<Daz_StringChannel>(GetChild(link), HostTypes::Text);
  const char* s = text ? text->GetString() : nullptr;
  return s ? s : "";
}

std::string Daz_TagProp::GetName() { return TextOf(0); }
std::string Daz_TagProp::GetValue() { return TextOf(1); }

CHANNEL_PLUGIN_ENTRY(Daz_TagProp, "TagProp", Daz_TagProp::TypeGuid(), Daz_TagProp::TypeGuid())
