/*
 * Gives access to one untyped pointer kept in a property's data. GetData and SetData both go
 * through Slot, which takes the data selected by the current path and index and refuses a
 * destination too narrow for a pointer. Without a slot, a read gives null and a write is dropped.
 */
#include "UserFieldAttr.h"

#include "Shared.Zurad.h"

// Matches the extern template declaration in the header, so the template's code is emitted here
// once and other users link to it.
template class PropertyChannel<R3o_Channel, LiveUserProperty>;

const GUID& UserFieldAttr::TypeGuid() {
  static const GUID guid = MakeGuid("243D884A-BB66-4EB1-914C-7134B6327864");
  return guid;
}

UserFieldAttr::UserFieldAttr() : PropertyChannel(0) {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Indices", "Value", HostTypes::Value, -1), 0);
}

UserFieldAttr::~UserFieldAttr() = default;

void UserFieldAttr::CallChannel() {}

bool UserFieldAttr::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool UserFieldAttr::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

void UserFieldAttr::DoDependencyInit(R3o_List*) {}

void** UserFieldAttr::Slot() {
  void* slot = GetDefaultPropertyData();
  if (!slot) return nullptr;
  // A path that leads to a property narrower than a pointer has no slot to hold one.
  Util::RefCountPtr<Crowd::Property> destination = path.GetDestinationPropertyIncludingCohortPicks();
  if (!destination.IsNull() && destination->GetInstanceDataSize() < static_cast<int>(sizeof(void*))) return nullptr;
  return static_cast<void**>(slot);
}

void* UserFieldAttr::GetData() {
  void** slot = Slot();
  return slot ? *slot : nullptr;
}

void UserFieldAttr::SetData(void* data) {
  if (void** slot = Slot()) *slot = data;
}

CHANNEL_PLUGIN_ENTRY(UserFieldAttr, "UserFieldAttr", UserFieldAttr::TypeGuid(), UserFieldAttr::TypeGuid())
