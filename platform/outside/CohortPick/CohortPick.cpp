/*
 * Selects members of a crowd pool by the numbers on its index link and offers the selection as a
 * live property. UpdateBasePool takes the pool from another channel of this type and refills; the
 * other entry points refill from the pool already held. Call it after the base link changes, since
 * CallChannel does not read that link.
 */
#include "CohortPick.h"

#include "Shared.Zurad.h"

template class PropertyChannel<R3o_Channel, LiveCohortPickProperty>;

LiveCohortPickProperty::LiveCohortPickProperty()
    : LiveProperty(Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_COHORTPICK, "", Crowd::SCOPE_0, nullptr)) {}

const GUID& Daz_CohortPick::TypeGuid() {
  static const GUID guid = MakeGuid("87F4E1C8-A848-4EB9-B0F8-AD1B60A140AE");
  return guid;
}

Daz_CohortPick::Daz_CohortPick() : PropertyChannel(LINK_INDICES) {
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Base Pool", "CohortPick", TypeGuid(), -1), LINK_BASE);
  SetChildCreateType(LinkRecordFor("Indices", "Value", HostTypes::Value, -1), LINK_INDICES);
  Crowd::CohortPick* pick = &selection;
  // The property is handed the address of the member selection, so updates must change that object
  // in place, as the assignment in UpdateBasePool does.
  liveProperty->SetData(&pick);
}

Daz_CohortPick::Daz_CohortPick(const Daz_CohortPick& other) = default;
Daz_CohortPick::~Daz_CohortPick() = default;

void Daz_CohortPick::CallChannel() { UpdateCohortPick(); }

bool Daz_CohortPick::SaveChannel(R3oFileSaver& saver) { return CommonSaveChannel(saver); }

bool Daz_CohortPick::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return CommonLoadChannel(loader, group);
}

void Daz_CohortPick::DoDependencyInit(R3o_List* list) { CommonDependencyInit(list); }

// Refills the selection on every call, so index values changed since the last one are picked up.
Crowd::CohortPick* Daz_CohortPick::GetCohortPick(bool) {
  CompileIfNotDoneYet();
  return &selection;
}

Crowd::CohortStore* Daz_CohortPick::GetCohortStore() { return selection.GetBasePool(); }

void Daz_CohortPick::CompileIfNotDoneYet() { UpdateCohortPick(); }

void Daz_CohortPick::UpdateBasePool() {
  Daz_CohortPick* base = dynamic_cast<Daz_CohortPick*>(GetChildFromLinkPosition(LINK_BASE, 0));
  // Takes the base's pool, not its selection, so the indices count over the whole pool even if the
  // base picks only some members.
  Crowd::CohortStore* pool = base ? base->GetCohortStore() : nullptr;
  selection = Crowd::CohortPick(pool);
  liveProperty->SetBasePool(pool);
  UpdateCohortPick();
}

void Daz_CohortPick::UpdateCohortPick() {
  Crowd::CohortStore* pool = selection.GetBasePool();
  // Cleared before the pool is tested, so a missing pool leaves an empty selection and not a stale
  // one.
  selection.ClearMembers();
  if (!pool) return;
  int count = GetChildLinkPositionCount(LINK_INDICES);
  // Having no index positions means the whole pool; positions that are all empty or out of range
  // select nothing.
  if (count == 0) {
    selection.SetMembers(pool->GetAllMembers());
    return;
  }
  for (int p = 0; p < count; ++p) {
    Daz_FloatChannel* index = dynamic_cast<Daz_FloatChannel*>(GetChildFromLinkPosition(LINK_INDICES, p));
    if (!index) continue;
    int i = CoreFramework::FloatToInt(index->GetFloat());
    // A negative index becomes a null member and is skipped: indices 2 and -1 can add only the
    // member at 2.
    Crowd::Member member = i >= 0 ? pool->GetMemberByIndex(i) : Crowd::Member();
    if (!member.IsNull()) selection.AddMember(member);
  }
}

CHANNEL_PLUGIN_ENTRY(Daz_CohortPick, "CohortPick", Daz_CohortPick::TypeGuid(), Daz_CohortPick::TypeGuid())
