// Contexts, pools, members, properties, events and messages of the crowd engine stand-in.
#include "Crowd.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace Crowd {

namespace {

// Bytes of a value held in place (no creation object): floats, vectors, pointers.
int PlainSize(PropertyType type) {
  // Types without a case here, such as data references, cohort picks and behaviours, take the size
  // of one pointer.
  switch (type) {
    case TYPE_FLOAT:
      return 4;
    case TYPE_VECTOR:
      return 12;
    // This is the size of the string object, not of its characters. Text therefore gets its own
    // branch wherever values are copied, built or destroyed.
    case TYPE_TEXT:
      return static_cast<int>(sizeof(Util::String));
    default:
      return static_cast<int>(sizeof(void*));
  }
}

// Rounds up to a multiple of the pointer alignment through integer division. With an alignment of
// 8, a size of 12 gives (12 + 7) / 8 * 8 = 16, and 8 stays 8. Layout needs this so that the value
// after a 12-byte vector still starts on an aligned offset.
int RoundToPointer(int size) {
  const int a = static_cast<int>(alignof(void*));
  return (size + a - 1) / a * a;
}

}  // namespace

// ---- Parameter ----------------------------------------------------------------------------
Parameter::Parameter(PropertyOwner owner, PropertyType type, const Util::String& name, Scope scope, void* data)
    : _owner(owner), _type(type), _name(name), _scope(scope) {
  _dataSize = PlainSize(type);
  if (type == TYPE_DATAREFERENCE) {
    // For a data reference the data argument is not a default value but the functor that builds
    // the instances. It is called again later, so it has to stay alive as long as this parameter
    // and the properties made from it.
    _creator = static_cast<InstanceCreationFunctor*>(data);
    _dataSize = _creator ? _creator->GetInstanceSize() : static_cast<int>(sizeof(void*));
  } else if (type == TYPE_TEXT) {
    // Here data points to characters, while Property::SetData expects a Util::String for the same
    // type.
    if (data) _defaultText = Util::String(static_cast<const char*>(data));
  } else if (data) {
    // The caller must supply the full PlainSize: 4 bytes for a float, 12 for a vector, one pointer
    // for the rest.
    std::memcpy(_default, data, static_cast<size_t>(PlainSize(type)));
  }
}

Parameter::Parameter(const Parameter& other) = default;
Parameter& Parameter::operator=(const Parameter& other) = default;
Parameter::~Parameter() = default;

// The pointer leads into this object, to a Util::String for text and to raw bytes otherwise, so
// the caller has to cast by type and must not free it.
const void* Parameter::GetDefaultData() const {
  if (_type == TYPE_TEXT) return &_defaultText;
  return _default;
}

// ---- Property -----------------------------------------------------------------------------
const Util::RefCountPtr<Property> Property::NIL;
const Util::RefCountPtr<CohortPickProperty> CohortPickProperty::NIL;

// Draws a new ID even when the parameter is itself a property, so the new property and its source
// can be told apart by ID. CreateProperty may then replace it with an ID given by the caller.
Property::Property(const Parameter& parameter)
    : Parameter(parameter), _id(ContextManager::GetMainContext().DrawPropertyID()) {
  // Minus one means that no member block has room for this property yet. Layout takes it as the
  // sign to create a value instead of moving one, and GetDataFromCohortPick answers null for a
  // member property in this state.
  _dataOffset = -1;
  InitialiseValue();
  // A property made from another keeps its current value, not only the default.
  if (const Property* source = dynamic_cast<const Property*>(&parameter)) {
    std::memcpy(_value, source->_value, sizeof(_value));
    _text = source->_text;
  }
}

Property::Property(PropertyOwner owner, PropertyType type, const Util::String& name, Scope scope, void* data)
    : Parameter(owner, type, name, scope, data), _id(ContextManager::GetMainContext().DrawPropertyID()) {
  InitialiseValue();
}

// Copying from a Property keeps its ID, pool and offset, unlike the constructor above that takes a
// Parameter. CreatePropertyOfType passes a Parameter reference and so gets the one that draws a
// new ID.
Property::Property(const Property& other) = default;
Property& Property::operator=(const Property& other) = default;
Property::~Property() = default;

// Data references are left out because their constructor argument was a creator, so _default has
// received no value from it.
void Property::InitialiseValue() {
  if (_type == TYPE_TEXT)
    _text = _defaultText;
  else if (_type != TYPE_DATAREFERENCE)
    std::memcpy(_value, _default, sizeof(_value));
}

// This is the property's own value. The value of a single member lies in that member's block and
// is reached through GetDataFromCohortPick.
void* Property::GetData() {
  if (_type == TYPE_TEXT) return &_text;
  return _value;
}

// Null leaves the current value as it is. Text must come as a Util::String, other types as
// PlainSize bytes.
void Property::SetData(const void* data) {
  if (!data) return;
  if (_type == TYPE_TEXT)
    _text = *static_cast<const Util::String*>(data);
  else
    std::memcpy(_value, data, static_cast<size_t>(PlainSize(_type)));
}

// A property that is not per member ignores the pick and the index and gives its own value.
// Otherwise the result is the member's block plus _dataOffset, and that offset has a meaning only
// in blocks of the property's own pool, hence the comparison of pools.
void* Property::GetDataFromCohortPick(CohortPick* pick, int index) {
  if (!_memberProperty) return GetData();
  if (!pick || !_pool || _dataOffset < 0 || pick->GetBasePool() != _pool) return nullptr;
  Member member = pick->GetMemberByIndex(index);
  if (member.IsNull()) return nullptr;
  return static_cast<unsigned char*>(member.GetData()) + _dataOffset;
}

// Apart from text, data must supply GetInstanceDataSize() bytes, which can be more than a pointer
// when a creator sets the size.
void Property::SetDataToCohortPick(CohortPick* pick, int index, const void* data) {
  void* slot = GetDataFromCohortPick(pick, index);
  // A slot equal to GetData() means that the value is not per member, and SetData writes it. A
  // missing slot or null data changes nothing.
  if (!slot || !data || slot == GetData()) {
    if (slot && data) SetData(data);
    return;
  }
  // The slot already holds a string built by CreateInstance, so it is assigned to, not constructed
  // again.
  if (_type == TYPE_TEXT)
    *static_cast<Util::String*>(slot) = *static_cast<const Util::String*>(data);
  else
    std::memcpy(slot, data, static_cast<size_t>(GetInstanceDataSize()));
}

void* Property::GetPoolData() { return GetData(); }
void Property::SetPoolData(const void* data) { SetData(data); }

// Builds the default, not the current value, in raw memory. Placement new is needed for text
// because the block holds no string object yet, and each such string needs one DeleteInstance or
// RelocateInstance to end it.
void Property::CreateInstance(void* address) {
  if (!address) return;
  if (_type == TYPE_TEXT)
    new (address) Util::String(_defaultText);
  else
    std::memcpy(address, _default, static_cast<size_t>(PlainSize(_type)));
}

// Ends the string without freeing memory, which belongs to the member's block. Plain values need
// no clean-up.
void Property::DeleteInstance(void* address) {
  if (address && _type == TYPE_TEXT) static_cast<Util::String*>(address)->~String();
}

// The larger size wins, so a creator with instances bigger than a pointer gets the room it asked
// for in the block.
int Property::GetInstanceDataSize() { return std::max(_dataSize, PlainSize(_type)); }
PropertyType Property::GetInstancePropertyType() { return _type; }
void Property::Trigger() {}

// Afterwards the old place is raw memory and must not go through DeleteInstance again. Values
// other than text move as bytes without a call to a creator, so a creator's instances have to bear
// being moved that way.
void Property::RelocateInstance(void* from, void* to) {
  if (_type == TYPE_TEXT) {
    Util::String* old = static_cast<Util::String*>(from);
    new (to) Util::String(*old);
    old->~String();
  } else {
    std::memcpy(to, from, static_cast<size_t>(GetInstanceDataSize()));
  }
}

// ---- DataReferenceProperty ----------------------------------------------------------------
DataReferenceProperty::DataReferenceProperty(InstanceCreationFunctor* creator)
    : Property(OWNER_MEMBER, TYPE_DATAREFERENCE, Util::String(), SCOPE_0, creator) {}

DataReferenceProperty::DataReferenceProperty(const Parameter& parameter) : Property(parameter) {
  // The base constructor has run by now and set up the value by the parameter's own type; from
  // here on the property counts as a data reference.
  _type = TYPE_DATAREFERENCE;
}

void* DataReferenceProperty::GetDataFromCohortPick(CohortPick* pick, int index) {
  return Property::GetDataFromCohortPick(pick, index);
}

void DataReferenceProperty::SetDataToCohortPick(CohortPick* pick, int index, const void* data) {
  Property::SetDataToCohortPick(pick, index, data);
}

void* DataReferenceProperty::GetPoolData() { return GetData(); }
void DataReferenceProperty::SetPoolData(const void* data) { SetData(data); }

// The creator builds the instance straight into the slot. Without one the slot is a single null
// pointer, to be filled in later.
void DataReferenceProperty::CreateInstance(void* address) {
  if (!address) return;
  if (_creator)
    _creator->CreateInstance(address, this);
  else
    *static_cast<void**>(address) = nullptr;
}

// Mirrors CreateInstance: what the creator built the creator destroys, and a bare pointer is
// dropped without touching what it points to.
void DataReferenceProperty::DeleteInstance(void* address) {
  if (address && _creator) _creator->DestroyInstance(address, this);
}

// Asks the creator again but does not go below the size recorded at construction.
int DataReferenceProperty::GetInstanceDataSize() {
  int own = _creator ? _creator->GetInstanceSize() : static_cast<int>(sizeof(void*));
  return std::max(own, _dataSize);
}

PropertyType DataReferenceProperty::GetInstancePropertyType() { return TYPE_DATAREFERENCE; }

// The pointer is stored as bytes in _value, so it is copied out and not read through a cast.
void* DataReferenceProperty::GetReferencedData() const {
  void* data;
  std::memcpy(&data, _value, sizeof(data));
  return data;
}

void DataReferenceProperty::SetReferencedData(void* data) { std::memcpy(_value, &data, sizeof(data)); }

// ---- CohortPickProperty -------------------------------------------------------------------
CohortPickProperty::CohortPickProperty(const Parameter& parameter) : Property(parameter) {
  _type = TYPE_COHORTPICK;
  // The base constructor has already carried over the pick pointer, but the pool is a field of
  // this class and is copied here. A plain Parameter fails the cast and leaves _basePool at its
  // initial value.
  if (const CohortPickProperty* source = dynamic_cast<const CohortPickProperty*>(&parameter))
    _basePool = source->_basePool;
}

CohortPickProperty::CohortPickProperty(const Util::String& name)
    : Property(OWNER_BOUND, TYPE_COHORTPICK, name, SCOPE_0, nullptr) {}

CohortPick* CohortPickProperty::GetCohortPick() {
  CohortPick* pick;
  std::memcpy(&pick, _value, sizeof(pick));
  return pick;
}

// A pick that is set decides the pool; the stored one answers only while there is no pick.
CohortStore* CohortPickProperty::GetBasePool() {
  if (CohortPick* pick = GetCohortPick()) return pick->GetBasePool();
  return _basePool;
}

// ---- PropertyReference --------------------------------------------------------------------
void PropertyReference::SetPropertyName(const Util::String& name) {
  // The name is kept even with no property bound. A bound property is renamed as well, which
  // changes the name its pool finds it under.
  _name = name;
  if (!_property.IsNull()) _property->SetName(name);
}

// The owner is held by ID, so once the pool is destroyed the lookup gives null and not a dangling
// pointer.
CohortStore* PropertyReference::GetOwnerPool() const {
  return ContextManager::GetMainContext().GetCohortStoreFromID(_ownerPoolID);
}

Util::String PropertyReference::GetOwnerPoolName() const {
  CohortStore* pool = GetOwnerPool();
  return pool ? pool->GetName() : Util::String();
}

// ---- CohortPick ---------------------------------------------------------------------------
CohortPick::~CohortPick() = default;

// A pick stores serials because block addresses change whenever Layout runs. Serials of removed
// members are skipped: with 3, 5 and 7 stored and 5 removed, the result has two members and index
// 1 is now 7.
std::vector<Member> CohortPick::GetAllMembers() const {
  std::vector<Member> members;
  if (!_basePool) return members;
  for (uint64_t serial : _serials) {
    Member m = _basePool->MemberOfSerial(serial);
    if (!m.IsNull()) members.push_back(m);
  }
  return members;
}

// Counts the members that still exist, which can be fewer than the serials stored.
int CohortPick::GetNumMembers() const { return static_cast<int>(GetAllMembers().size()); }

// Each call rebuilds the whole list, so a loop over many members is cheaper with one call to
// GetAllMembers.
Member CohortPick::GetMemberByIndex(int index) const {
  std::vector<Member> members = GetAllMembers();
  if (index < 0 || static_cast<size_t>(index) >= members.size()) return Member();
  return members[static_cast<size_t>(index)];
}

void CohortPick::SetMembers(const std::vector<Member>& members) {
  _serials.clear();
  for (const Member& m : members) AddMember(m);
}

// A member that the base pool does not hold has serial 0 and is ignored. Duplicates are not
// filtered: a member added twice is listed twice.
void CohortPick::AddMember(const Member& member) {
  if (!_basePool) return;
  uint64_t serial = _basePool->SerialOf(member);
  if (serial) _serials.push_back(serial);
}

// ---- CohortStore -----
namespace {
// The property class that holds a value of the parameter's type.
Property* CreatePropertyOfType(const Parameter& parameter) {
  // The caller owns the new object and should put it in a RefCountPtr at once. The choice matters
  // later, since the virtual calls on the property decide how its values are built and destroyed.
  switch (parameter.GetPropertyType()) {
    case TYPE_COHORTPICK:
      return new CohortPickProperty(parameter);
    case TYPE_DATAREFERENCE:
      return new DataReferenceProperty(parameter);
    case TYPE_BEHAVIOUR:
      return new BehaviourProperty(parameter);
    default:
      return new Property(parameter);
  }
}
}  // namespace

// The pool is a pick over itself, so code that takes a CohortPick also accepts a whole pool. The
// ID is drawn before the pool joins the context's list, because the search for a free ID reads the
// ID of each pool in it.
CohortStore::CohortStore(Context& context) : CohortPick(this), _context(context), _id(context.DrawCohortStoreID()) {
  _context.AddCohortStore(this);
}

CohortStore::~CohortStore() {
  // Behaviours may outlive the pool (their channels hold them): they forget it.
  std::vector<Util::RefCountPtr<Behaviour>> linked = _active;
  // The loop below runs over a copy, so it stays valid even if BindParameters changes the pool's
  // own lists. A behaviour bound to another pool in the meantime is left alone.
  linked.insert(linked.end(), _passive.begin(), _passive.end());
  linked.push_back(_memberConstruction);
  linked.push_back(_poolConstruction);
  for (Util::RefCountPtr<Behaviour>& b : linked)
    if (!b.IsNull() && b->GetPool() == this) b->BindParameters(nullptr);
  // Members go while the properties still have their offsets, since destroying the values depends
  // on them.
  RemoveAllMembers();
  // Others may still hold references to these properties. Without a pool they count as not per
  // member and answer with their own value.
  for (Entry& e : _properties) e.property->SetPool(nullptr, false);
  _context.RemoveCohortStore(this);
}

Util::RefCountPtr<Property> CohortStore::CreateMemberPropertyFromParameter(const Parameter& parameter,
                                                                           Util::ShortID id) {
  return CreateProperty(parameter, id, true);
}

Util::RefCountPtr<Property> CohortStore::CreatePoolPropertyFromParameter(const Parameter& parameter,
                                                                         Util::ShortID id) {
  return CreateProperty(parameter, id, false);
}

// Names are unique in a pool, across member and pool properties alike. A second request returns
// the existing property even if its type, ID or member flag differs from what was asked for.
Util::RefCountPtr<Property> CohortStore::CreateProperty(const Parameter& parameter, Util::ShortID id, bool member) {
  Util::RefCountPtr<Property> existing = GetPropertyByName(parameter.GetName());
  if (!existing.IsNull()) return existing;
  Util::RefCountPtr<Property> property(CreatePropertyOfType(parameter));
  // An ID of 0 means that the caller has no wish, and the drawn one stays.
  if (id != 0) property->SetPropertyID(id);
  property->SetPool(this, member);
  // Must come before Layout, which walks _properties to assign offsets and to give existing
  // members the new value.
  _properties.push_back(Entry{property, member});
  if (member) Layout();
  return property;
}

std::vector<Util::RefCountPtr<Property>> CohortStore::GetAllPropertiesOfCertainType(PropertyType type) const {
  std::vector<Util::RefCountPtr<Property>> found;
  for (const Entry& e : _properties)
    if (e.property->GetPropertyType() == type) found.push_back(e.property);
  return found;
}

std::vector<Util::RefCountPtr<Property>> CohortStore::GetAllProperties() const {
  std::vector<Util::RefCountPtr<Property>> all;
  for (const Entry& e : _properties) all.push_back(e.property);
  return all;
}

// Compares the present names, so a renamed property is no longer found under its old one.
Util::RefCountPtr<Property> CohortStore::GetPropertyByName(const Util::String& name) const {
  for (const Entry& e : _properties)
    if (e.property->GetName() == name) return e.property;
  return Property::NIL;
}

Util::RefCountPtr<Property> CohortStore::GetMemberPropertyByName(const Util::String& name) const {
  for (const Entry& e : _properties)
    if (e.member && e.property->GetName() == name) return e.property;
  return Property::NIL;
}

Util::RefCountPtr<Property> CohortStore::GetPropertyByID(Util::ShortID id) const {
  for (const Entry& e : _properties)
    if (e.property->GetPropertyID() == id) return e.property;
  return Property::NIL;
}

// The bytes are raw and zeroed; the caller has to create or relocate each member value in them. A
// size of 0 is raised to 1 so that a member without properties also has a block, whose address
// identifies it.
unsigned char* CohortStore::NewBlock() const {
  // operator new[] aligns for every fundamental type, pointers included.
  unsigned char* block = new unsigned char[static_cast<size_t>(std::max(_blockSize, 1))];
  std::memset(block, 0, static_cast<size_t>(std::max(_blockSize, 1)));
  return block;
}

// Assigns offsets in list order and rebuilds each member's block to match. With 8-byte pointers, a
// float, a vector and a text land at 0, 8 and 24. All block addresses change, so a Member obtained
// earlier is stale after this call, while serials stay valid.
void CohortStore::Layout() {
  std::vector<int> oldOffsets;
  int size = 0;
  for (Entry& e : _properties) {
    // Recorded for pool properties too, so that oldOffsets[i] always belongs to _properties[i].
    oldOffsets.push_back(e.property->GetDataOffset());
    if (!e.member) continue;
    e.property->SetDataOffset(size);
    size += RoundToPointer(e.property->GetInstanceDataSize());
  }
  // Has to be set before the loop, because NewBlock allocates by it.
  _blockSize = size;
  for (Block& b : _members) {
    unsigned char* fresh = NewBlock();
    for (size_t i = 0; i < _properties.size(); ++i) {
      Entry& e = _properties[i];
      if (!e.member) continue;
      unsigned char* to = fresh + e.property->GetDataOffset();
      // A property with an old offset has a value in the old block, which is moved; one at -1 is
      // new and starts with its default.
      if (oldOffsets[i] >= 0)
        e.property->RelocateInstance(b.data + oldOffsets[i], to);
      else
        e.property->CreateInstance(to);
    }
    // The strings in the old block were ended by RelocateInstance, so just the bytes are freed.
    delete[] b.data;
    b.data = fresh;
  }
}

Member CohortStore::CreateMember() {
  unsigned char* block = NewBlock();
  for (Entry& e : _properties)
    if (e.member) e.property->CreateInstance(block + e.property->GetDataOffset());
  // Serials count upwards and are not handed out again on removal, so a pick cannot mistake a new
  // member for one that is gone.
  _members.push_back(Block{_nextSerial++, block});
  return Member(block);
}

// Matches by block address and returns false if the pool has no such member. Later members move
// down one index, while their serials stay the same.
bool CohortStore::RemoveMember(const Member& member) {
  for (auto it = _members.begin(); it != _members.end(); ++it) {
    if (it->data != member.GetData()) continue;
    // The values must be destroyed before the block is freed, or the strings in it would leak.
    for (Entry& e : _properties)
      if (e.member) e.property->DeleteInstance(it->data + e.property->GetDataOffset());
    delete[] it->data;
    _members.erase(it);
    return true;
  }
  return false;
}

// Removing from the back spares the vector from shifting the remaining entries.
void CohortStore::RemoveAllMembers() {
  while (!_members.empty()) RemoveMember(Member(_members.back().data));
}

int CohortStore::GetNumMembers() const { return static_cast<int>(_members.size()); }

Member CohortStore::GetMemberByIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= _members.size()) return Member();
  return Member(_members[static_cast<size_t>(index)].data);
}

// The result holds block addresses, so it is good until a member property is added or the member
// is removed.
std::vector<Member> CohortStore::GetAllMembers() const {
  std::vector<Member> members;
  members.reserve(_members.size());
  for (const Block& b : _members) members.push_back(Member(b.data));
  return members;
}

// Returns 0 for a null or foreign member; AddMember and Path use this as their test of membership.
uint64_t CohortStore::SerialOf(const Member& member) const {
  for (const Block& b : _members)
    if (b.data == member.GetData()) return b.serial;
  return 0;
}

// A serial whose member was removed gives a null Member, which lets picks skip it.
Member CohortStore::MemberOfSerial(uint64_t serial) const {
  for (const Block& b : _members)
    if (b.serial == serial) return Member(b.data);
  return Member();
}

// ---- Context ------------------------------------------------------------------------------
Context::Context() = default;
Context::~Context() = default;

CohortStore* Context::GetCohortStoreFromID(Util::ShortID id) const {
  for (CohortStore* pool : _pools)
    if (pool->GetCohortStoreID() == id) return pool;
  return nullptr;
}

// Covers registered IDs, not those handed out by DrawPropertyID, which are kept apart by the
// counter alone.
bool Context::IsPropertyIDUsed(Util::ShortID id) const { return _registered.count(id) != 0; }
void Context::RegisterPropertyID(Util::ShortID id) { _registered.insert(id); }
void Context::UnregisterPropertyID(Util::ShortID id) { _registered.erase(id); }

Util::ShortID Context::DrawPropertyID() {
  Util::ShortID id;
  do {
    // Zero is passed over because CreateProperty reads it as no ID given. With the counter at 5
    // and 5 registered, the result is 6 and the counter ends at 7.
    id = _nextPropertyID++;
  } while (id == 0 || IsPropertyIDUsed(id));
  return id;
}

Util::ShortID Context::DrawCohortStoreID() {
  Util::ShortID id;
  do {
    id = _nextPoolID++;
  } while (id == 0 || GetCohortStoreFromID(id));
  return id;
}

// The list does not own the pools. Each adds itself on construction and takes itself out on
// destruction.
void Context::AddCohortStore(CohortStore* pool) { _pools.push_back(pool); }

void Context::RemoveCohortStore(CohortStore* pool) {
  _pools.erase(std::remove(_pools.begin(), _pools.end(), pool), _pools.end());
}

void Context::EnsureGlobals() {
  if (_globalsMade) return;
  // Set before the property is added, because AddGlobalProperty calls this method again and would
  // otherwise recurse without end.
  _globalsMade = true;
  float zero = 0.0f;
  Parameter timeElapsed(OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &zero);
  AddGlobalProperty(timeElapsed);
}

// The first definition of a name wins; a later one with another type or default gets the existing
// property back.
Util::RefCountPtr<Property> Context::AddGlobalProperty(const Parameter& parameter) {
  EnsureGlobals();
  auto it = _globals.find(parameter.GetName());
  if (it != _globals.end()) return it->second;
  Util::RefCountPtr<Property> property(CreatePropertyOfType(parameter));
  _globals[parameter.GetName()] = property;
  return property;
}

Util::RefCountPtr<Property> Context::GetGlobalProperty(const Util::String& name) {
  // Makes the built-in globals available even if nothing has been added before the first lookup.
  EnsureGlobals();
  auto it = _globals.find(name);
  return it == _globals.end() ? Property::NIL : it->second;
}

Context& ContextManager::GetMainContext() {
  // Never destroyed: pools and listeners of other libraries may outlive any static here.
  static Context* context = new Context;
  return *context;
}

// ---- Events -------------------------------------------------------------------------------
namespace {
// One entry stands for one listener and one event type, so a listener for three types has three
// entries.
struct ListenerRegistry {
  struct Entry {
    Util::EventListener* listener;
    int type;
  };
  std::vector<Entry> entries;
};

// The registry is deliberately not freed: the destructor of EventListener reaches for it, and
// static listeners can be destroyed late in shutdown.
ListenerRegistry& Listeners() {
  static ListenerRegistry* registry = new ListenerRegistry;
  return *registry;
}

bool IsRegistered(Util::EventListener* listener, int type) {
  for (const ListenerRegistry::Entry& e : Listeners().entries)
    if (e.listener == listener && e.type == type) return true;
  return false;
}

std::vector<std::string>& Messages() {
  static std::vector<std::string>* messages = new std::vector<std::string>;
  return *messages;
}
}  // namespace

void GlobalEventManager::RegisterListener(Util::EventListener* listener, int type) {
  // A repeated registration is ignored, so a listener gets one call per event.
  if (!listener || IsRegistered(listener, type)) return;
  Listeners().entries.push_back(ListenerRegistry::Entry{listener, type});
}

// Drops the listener for every type at once.
void GlobalEventManager::UnregisterListener(Util::EventListener* listener) {
  auto& entries = Listeners().entries;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const ListenerRegistry::Entry& e) { return e.listener == listener; }),
                entries.end());
}

void GlobalEventManager::RaiseEvent(const Util::Event& event) {
  // A callback may destroy listeners or register new ones: each is called only while it is
  // still registered.
  std::vector<ListenerRegistry::Entry> snapshot = Listeners().entries;
  // A listener added by a callback is missing from the snapshot and first hears the next event.
  for (const ListenerRegistry::Entry& e : snapshot)
    if (e.type == event.GetType() && IsRegistered(e.listener, e.type)) e.listener->EventCallback(event);
}

void GlobalMessageManager::OutputMessage(const Util::String& text) { Messages().push_back(text.GetString()); }

void GlobalMessageManager::GetAllMessages(char* buffer, int size) {
  // Also keeps size - 1 from going negative, which would become a huge count in the cast below.
  if (!buffer || size <= 0) return;
  std::string all;
  for (size_t i = 0; i < Messages().size(); ++i) {
    if (i) all += '\n';
    all += Messages()[i];
  }
  // One byte is kept for the terminator. With a size of 8 and nine characters of text, n is min(9,
  // 7) = 7 and the zero goes to index 7, so longer text is cut off.
  size_t n = std::min(all.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, all.data(), n);
  buffer[n] = '\0';
}

void GlobalMessageManager::ClearMessages() { Messages().clear(); }

}  // namespace Crowd

// Runs for every listener that is destroyed, so the check in RaiseEvent finds it gone even if a
// callback destroyed it halfway through an event.
Util::EventListener::~EventListener() { Crowd::GlobalEventManager::UnregisterListener(this); }
