/*
 * Ties one crowd pool to the channel tree: linked child channels become the pool's properties and
 * behaviours, and each channel call runs the pool once. Building goes through an event, not the
 * constructor: CallChannel processes the pool, the engine raises a construction event, MyListener
 * passes it to HandleEvents, and Construct reads the links. The pool's identifier is shared with
 * the channel's path, so the constructors and LoadChannel set the path's root to match it.
 */
#include "CohortStore.h"

#include <cstring>

#include "Behaviour.h"
#include "ProseAttr.h"
#include "ScalarAttr.h"
#include "Shared.Zurad.h"
#include "TripletAttr.h"

// GetAllMessages gets this as the limit for consoleText, whose length is written out separately in
// the class. The two numbers must stay equal: a larger limit here would allow writes past the
// array.
const int Daz_CohortStore::MAX_CONSOLESIZE = 32768;

const GUID& Daz_CohortStore::TypeGuid() {
  static const GUID guid = MakeGuid("042C6894-8B21-4723-AE83-B17DFEEB1413");
  return guid;
}

Daz_CohortStore::MyListener::MyListener(Daz_CohortStore* channel)
    : Util::EventListener("CohortStore_Channel"), channel(channel) {}

void Daz_CohortStore::MyListener::EventCallback(const Util::Event& event) { channel->HandleEvents(event); }

namespace {

ChildCreation AnyLink(const char* typeName, const char* linkName, int createIndex) {
  ChildCreation link = LinkRecordFor(linkName, typeName, HostTypes::AnyType, createIndex);
  link.acceptedType.baseGuid = HostTypes::AnyType;
  return link;
}

}  // namespace

Daz_CohortStore::Daz_CohortStore() : pool(Crowd::ContextManager::GetMainContext()), consoleText(), listener(nullptr) {
  SetChannelName("CohortStore");
  SetChildCreationCount(4);
  SetChildCreateType(AnyLink("Behaviours", "active Behaviours", -1), LINK_ACTIVE);
  SetChildCreateType(AnyLink("Behaviours", "passive Behaviours", -1), LINK_PASSIVE);
  SetChildCreateType(AnyLink("Member Properties", "Member Properties", -1), LINK_MEMBER_PROPERTIES);
  SetChildCreateType(AnyLink("Pool Properties", "Pool Properties", -1), LINK_POOL_PROPERTIES);
  SetChildCreateType(AnyLink("On Member Creation", "On Member Creation", 4), LINK_MEMBER_CREATION);
  SetChildCreateType(AnyLink("On Pool Creation", "On Pool Creation", 5), LINK_POOL_CREATION);
  path.SetRootCohortStoreID(pool.GetCohortStoreID());
  Register();
}

// The new pool shares the context but has its own identifier, so the path is rooted again here. It
// needs its own listener because HandleEvents compares pool addresses.
Daz_CohortStore::Daz_CohortStore(const Daz_CohortStore& other)
    : Daz_CohortPick(other), pool(other.pool.GetContext()), listener(nullptr) {
  std::memcpy(consoleText, other.consoleText, sizeof(consoleText));
  pool.SetName(other.pool.GetName());
  path.SetRootCohortStoreID(pool.GetCohortStoreID());
  Register();
}

void Daz_CohortStore::Register() {
  listener = new MyListener(this);
  Crowd::GlobalEventManager::RegisterListener(listener, Crowd::CohortStore::EVENT_CONSTRUCT);
}

Daz_CohortStore::~Daz_CohortStore() {
  // First, so that no event reaches a channel being destroyed.
  delete listener;
  listener = nullptr;
}

void Daz_CohortStore::HandleEvents(const Util::Event& event) {
  // The listener is registered globally and also hears the construction of other pools; comparing
  // addresses keeps those from building this one.
  if (event.GetCohortStore() == &pool) Construct();
}

namespace {

// Matches the exact type only: a type derived from the wanted one gives false, as does a channel
// without a type. The channel itself must not be null.
bool Is(R3o_Channel* c, const GUID& type) {
  ChannelType* t = c->GetChannelType();
  return t && t->typeGuid == type;
}

// Makes the channel's property a property of the pool and points the channel at it.
template <class C>
bool AddProperty(R3o_Channel* child, Crowd::CohortStore& pool, bool member) {
  C* c = dynamic_cast<C*>(child);
  if (!c) return false;
  // Done before the pool creates its property from this one, so that the pool's property can be
  // found under the channel's name.
  c->SetPropertyNameToChannelName();
  const Util::RefCountPtr<Crowd::Property>& property = c->GetProperty();
  if (member)
    pool.CreateMemberPropertyFromParameter(*property, property->GetPropertyID());
  else
    pool.CreatePoolPropertyFromParameter(*property, property->GetPropertyID());
  c->SetOwnerPoolID(pool.GetCohortStoreID());
  return true;
}

}  // namespace

void Daz_CohortStore::CreateProperties(int link, bool member) {
  for (int p = 0; p < GetChildLinkPositionCount(link); ++p) {
    R3o_Channel* c = GetChildFromLinkPosition(link, p);
    if (!c) continue;
    // The first type that matches decides, in this order.
    if (Is(c, ScalarAttr::TypeGuid())) {
      AddProperty<ScalarAttr>(c, pool, member);
    } else if (Is(c, TripletAttr::TypeGuid())) {
      AddProperty<TripletAttr>(c, pool, member);
    } else if (Is(c, ProseAttr::TypeGuid())) {
      AddProperty<ProseAttr>(c, pool, member);
    } else if (Is(c, Daz_CohortPick::TypeGuid())) {
      if (AddProperty<Daz_CohortPick>(c, pool, member)) static_cast<Daz_CohortPick*>(c)->UpdateBasePool();
    }
  }
}

void Daz_CohortStore::LinkBehaviour(R3o_Channel* child, int link, int position) {
  Util::RefCountPtr<Crowd::Behaviour> behaviour;
  Daz_Behaviour* channel = Is(child, Daz_Behaviour::TypeGuid()) ? dynamic_cast<Daz_Behaviour*>(child) : nullptr;
  if (channel) {
    // Parameters are linked before the pool gets the behaviour. A Behaviour channel that yields
    // none is left out, not wrapped.
    channel->LinkParameters();
    behaviour = channel->GetBehaviour();
    if (behaviour.IsNull()) return;
  } else {
    // The wrapper gets the link and position because it calls the channel found there at run time;
    // replacing a child needs no new construction.
    behaviour = Util::RefCountPtr<Crowd::Behaviour>(new LiveBehaviour(child, this, link, position));
  }
  switch (link) {
    case LINK_ACTIVE:
      pool.LinkActiveBehaviour(behaviour);
      break;
    case LINK_PASSIVE:
      pool.LinkPassiveBehaviour(behaviour);
      break;
    case LINK_MEMBER_CREATION:
      pool.LinkMemberConstructionBehaviour(behaviour);
      break;
    case LINK_POOL_CREATION:
      pool.LinkPoolConstructionBehaviour(behaviour);
      break;
    default:
      break;
  }
}

// The order matters: properties from channels come first, then the intrinsic properties of the
// active and passive behaviours, then the linking. When LinkBehaviour links the parameters of the
// first behaviour, the properties brought by the last one already exist. Empty positions are
// skipped.
void Daz_CohortStore::Construct() {
  Update();
  CreateProperties(LINK_MEMBER_PROPERTIES, true);
  CreateProperties(LINK_POOL_PROPERTIES, false);
  for (int link : {LINK_ACTIVE, LINK_PASSIVE})
    for (int p = 0; p < GetChildLinkPositionCount(link); ++p) {
      R3o_Channel* c = GetChildFromLinkPosition(link, p);
      if (!c || !Is(c, Daz_Behaviour::TypeGuid())) continue;
      if (auto* b = dynamic_cast<Daz_Behaviour*>(c))
        if (!b->GetBehaviour().IsNull()) pool.AssimilateIntrinsicPropertiesOfBehaviour(b->GetBehaviour());
    }
  for (int link : {LINK_ACTIVE, LINK_PASSIVE})
    for (int p = 0; p < GetChildLinkPositionCount(link); ++p)
      if (R3o_Channel* c = GetChildFromLinkPosition(link, p)) LinkBehaviour(c, link, p);
  for (int link : {LINK_MEMBER_CREATION, LINK_POOL_CREATION})
    if (R3o_Channel* c = GetChildFromLinkPosition(link, 0)) LinkBehaviour(c, link, 0);
  Crowd::GlobalMessageManager::OutputMessage("Construction Finished");
}

void Daz_CohortStore::Update() { pool.SetName(Util::String(GetChannelName())); }

void Daz_CohortStore::CallChannel() {
  Update();
  pool.ProcessCohortStore();
}

void Daz_CohortStore::OneTimeInitialize() {
  liveProperty->ConnectToChannel(this, nullptr, 0);
  liveProperty->SetOwner(2);
  property.SetDefaultProperty(Util::RefCountPtr<Crowd::Property>(liveProperty));
  // Converted to the base pointer first, since readers of the property take its data as a pointer
  // to a CohortPick pointer.
  Crowd::CohortPick* self = &pool;
  liveProperty->SetData(&self);
}

bool Daz_CohortStore::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  uint32_t id = pool.GetCohortStoreID();
  return saver.SaveTag("MPSB") && saver.SaveBlockSize(4) && saver.SaveDataToFile(&id, 4);
}

bool Daz_CohortStore::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  if (loader.GetInfoIfTag("MPSB")) {
    // Checked before the copy because the target is a 4-byte local. A wrong size keeps the
    // identifier given at construction, and loading still succeeds.
    if (loader.GetSizeDataBlock(true) != 4) {
      ShowDebugMessage("Member pool: the block \"MPSB\" is damaged and was not applied.", 1);
      loader.SkipCurrentTag();
    } else {
      // Say the file holds 77: it is kept if no pool, or this very pool, has 77. If another pool
      // has it, numbers are drawn until one is nonzero and free.
      uint32_t id = 0;
      loader.CopyTagDataToPointer(&id);
      Crowd::Context& context = Crowd::ContextManager::GetMainContext();
      // Drawn again while another pool holds the draw: two pools never share an identifier.
      while (id == 0 || (context.GetCohortStoreFromID(id) && context.GetCohortStoreFromID(id) != &pool))
        id = MersenneTwister::Next();
      path.SetRootCohortStoreID(id);
      pool.SetNewCohortStoreID(id);
    }
  }
  Update();
  return true;
}

void Daz_CohortStore::DoDependencyInit(R3o_List* list) {
  AddDLLDepend("Crowd.dll", list);
  AddDLLDepend("ConductSet.dll", list);
  AddChannelGuidDepend(Daz_CohortPick::TypeGuid(), list);
  AddChannelGuidDepend(ScalarAttr::TypeGuid(), list);
  AddChannelGuidDepend(TripletAttr::TypeGuid(), list);
}

Crowd::CohortPick* Daz_CohortStore::GetCohortPick(bool) { return &pool; }
Crowd::CohortStore* Daz_CohortStore::GetCohortStore() { return &pool; }
void Daz_CohortStore::UpdateCohortPick() {}

const char* Daz_CohortStore::GetConsoleText() {
  // The messages come from the global manager and are not limited to this pool. The returned
  // pointer is to the channel's own buffer, which the next call overwrites.
  Crowd::GlobalMessageManager::GetAllMessages(consoleText, MAX_CONSOLESIZE);
  return consoleText;
}

CHANNEL_PLUGIN_ENTRY(Daz_CohortStore, "CohortStore", Daz_CohortStore::TypeGuid(), Daz_CohortPick::TypeGuid())
