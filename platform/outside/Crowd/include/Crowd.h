// The outside crowd engine: one context of pools, their members and properties, member
// selections, paths to properties, events and messages.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <vector>
#include "CrowdUtil.h"
#include "MathCore.h"

namespace Crowd {

class Behaviour;
class BehaviourFactory;
class CohortPick;
class CohortStore;
class Context;
class Property;

enum PropertyOwner { OWNER_GLOBAL = 0, OWNER_MEMBER = 1, OWNER_BOUND = 2 };
enum PropertyType {
  TYPE_NONE = 0,
  TYPE_FLOAT = 1,
  TYPE_VECTOR = 2,
  TYPE_COHORTPICK = 3,
  TYPE_BEHAVIOUR = 4,
  TYPE_TEXT = 5,
  TYPE_DATAREFERENCE = 6
};
enum Scope { SCOPE_0 = 0, SCOPE_1 = 1, SCOPE_2 = 2 };

// Builds per-member data in place. Instances are relocated by copying their bytes when a
// pool lays its blocks out again.
class InstanceCreationFunctor {
 public:
  virtual void CreateInstance(void* address, void* argument) = 0;
  virtual void DestroyInstance(void* address, void* argument) = 0;
  virtual int GetInstanceSize() = 0;

 protected:
  ~InstanceCreationFunctor() = default;
};

class ThingCreatorFunctor : public InstanceCreationFunctor {
 protected:
  ~ThingCreatorFunctor() = default;
};

// Creates a T by its default constructor.
template <class T>
class Thing : public ThingCreatorFunctor {
 public:
  void CreateInstance(void* address, void*) override {
    if (address) new (address) T;
  }
  void DestroyInstance(void* address, void*) override {
    if (address) static_cast<T*>(address)->~T();
  }
  int GetInstanceSize() override { return static_cast<int>(sizeof(T)); }
};

// A member's handle: the address of its data block.
class Member {
 public:
  Member() {}
  explicit Member(void* data) : _data(data) {}
  void* GetData() const { return _data; }
  bool IsNull() const { return _data == nullptr; }
  bool operator==(const Member& other) const { return _data == other._data; }
  bool operator!=(const Member& other) const { return _data != other._data; }

 private:
  void* _data = nullptr;
};
static_assert(sizeof(Member) == sizeof(void*), "a member handle is one word");

// What a behaviour declares and a property is made from.
class Parameter {
 public:
  // The default is copied from the address given (callers pass temporaries); for a data
  // reference, data is its creation object.
  Parameter(PropertyOwner owner, PropertyType type, const Util::String& name, Scope scope, void* data);
  Parameter(const Parameter& other);
  Parameter& operator=(const Parameter& other);
  virtual ~Parameter();

  int32_t GetOwner() const { return _owner; }
  void SetOwner(int32_t owner) { _owner = owner; }
  PropertyType GetPropertyType() const { return _type; }
  const Util::String& GetName() const { return _name; }
  void SetName(const Util::String& name) { _name = name; }
  Scope GetScope() const { return _scope; }

  // Bytes a member's block gives the value.
  int GetDataSize() const { return _dataSize; }
  void SetDataSize(int size) { _dataSize = size; }
  InstanceCreationFunctor* GetCreator() const { return _creator; }
  void SetCreator(InstanceCreationFunctor* creator) { _creator = creator; }
  // Offset of the value in a member's block, once a pool holds it; -1 before.
  int GetDataOffset() const { return _dataOffset; }
  void SetDataOffset(int offset) { _dataOffset = offset; }

  const void* GetDefaultData() const;
  const Util::String& GetDefaultText() const { return _defaultText; }

 protected:
  int32_t _owner;
  PropertyType _type;
  Util::String _name;
  Scope _scope;
  int _dataSize = 0;
  InstanceCreationFunctor* _creator = nullptr;
  int _dataOffset = -1;
  alignas(8) unsigned char _default[16] = {};
  Util::String _defaultText;
};

// A value of the context, a pool or a behaviour, with an identifier drawn free when it is made.
// Virtual operations in the engine's order; the tenth triggers a behaviour property.
class Property : public Parameter {
 public:
  static const Util::RefCountPtr<Property> NIL;

  explicit Property(const Parameter& parameter);
  Property(PropertyOwner owner, PropertyType type, const Util::String& name, Scope scope, void* data);
  Property(const Property& other);
  Property& operator=(const Property& other);
  ~Property() override;

  // A member's value in a selection (null for a member out of range or a pool value).
  virtual void* GetDataFromCohortPick(CohortPick* pick, int index);
  virtual void SetDataToCohortPick(CohortPick* pick, int index, const void* data);
  virtual void* GetPoolData();
  virtual void SetPoolData(const void* data);
  virtual void CreateInstance(void* address);
  virtual void DeleteInstance(void* address);
  virtual int GetInstanceDataSize();
  virtual PropertyType GetInstancePropertyType();
  virtual void Trigger();

  // The value's address; SetData copies the value from one.
  void* GetData();
  void SetData(const void* data);
  bool ContainsValidData() const { return true; }

  Util::ShortID GetPropertyID() const { return _id; }
  void SetPropertyID(Util::ShortID id) { _id = id; }

  // Set by the pool that holds the property.
  CohortStore* GetPool() const { return _pool; }
  bool IsMemberProperty() const { return _memberProperty; }
  void SetPool(CohortStore* pool, bool memberProperty) {
    _pool = pool;
    _memberProperty = memberProperty;
  }

 protected:
  void InitialiseValue();
  // Moves one member's value to a new block (the old one is left to be freed).
  void RelocateInstance(void* from, void* to);
  friend class CohortStore;
  // The value: four bytes of float, three floats, or one pointer; a text for text values.
  alignas(8) unsigned char _value[16] = {};
  Util::String _text;
  Util::ShortID _id;
  CohortStore* _pool = nullptr;
  bool _memberProperty = false;
};

// Per-member data made by a creation object, or one untyped pointer without one.
class DataReferenceProperty : public Property {
 public:
  explicit DataReferenceProperty(InstanceCreationFunctor* creator = nullptr);
  explicit DataReferenceProperty(const Parameter& parameter);
  DataReferenceProperty(const DataReferenceProperty& other) = default;
  DataReferenceProperty& operator=(const DataReferenceProperty& other) = default;

  void* GetDataFromCohortPick(CohortPick* pick, int index) override;
  void SetDataToCohortPick(CohortPick* pick, int index, const void* data) override;
  void* GetPoolData() override;
  void SetPoolData(const void* data) override;
  void CreateInstance(void* address) override;
  void DeleteInstance(void* address) override;
  int GetInstanceDataSize() override;
  PropertyType GetInstancePropertyType() override;

  // The data the property itself refers to (its value slot).
  void* GetReferencedData() const;
  void SetReferencedData(void* data);
};

// A property whose value is a member selection.
class CohortPickProperty : public Property {
 public:
  static const Util::RefCountPtr<CohortPickProperty> NIL;

  explicit CohortPickProperty(const Parameter& parameter);
  explicit CohortPickProperty(const Util::String& name);
  // The pool the selection draws its members from: that of the selection held, else the one set.
  CohortStore* GetBasePool();
  void SetBasePool(CohortStore* pool) { _basePool = pool; }
  CohortPick* GetCohortPick();

 private:
  CohortStore* _basePool = nullptr;
};

// A property, its name, and the pool it belongs to.
class PropertyReference {
 public:
  PropertyReference() {}
  void SetDefaultProperty(const Util::RefCountPtr<Property>& property) { _property = property; }
  const Util::RefCountPtr<Property>& GetProperty() const { return _property; }
  Property* operator->() const { return _property.Get(); }

  void SetPropertyName(const Util::String& name);
  const Util::String& GetPropertyName() const { return _name; }
  Util::String GetOwnerPoolName() const;
  CohortStore* GetOwnerPool() const;
  void SetOwnerPoolID(Util::ShortID id) { _ownerPoolID = id; }
  Util::ShortID GetOwnerPoolID() const { return _ownerPoolID; }
  Util::ShortID GetPropertyID() const { return _property.IsNull() ? 0 : _property->GetPropertyID(); }
  bool ContainsValidData() const { return !_property.IsNull() && _property->ContainsValidData(); }

 private:
  Util::RefCountPtr<Property> _property;
  Util::String _name;
  Util::ShortID _ownerPoolID = 0;
};

// Members of a pool in an order of their own. A pool is the selection of all its members.
class CohortPick {
 public:
  explicit CohortPick(CohortStore* basePool = nullptr) : _basePool(basePool) {}
  CohortPick(const CohortPick& other) = default;
  CohortPick& operator=(const CohortPick& other) = default;
  virtual ~CohortPick();

  virtual int GetNumMembers() const;
  // A null member out of range.
  virtual Member GetMemberByIndex(int index) const;
  virtual std::vector<Member> GetAllMembers() const;
  CohortStore* GetBasePool() const { return _basePool; }

  // Only members of the base pool are taken; members it no longer holds drop out.
  void SetMembers(const std::vector<Member>& members);
  void AddMember(const Member& member);
  void ClearMembers() { _serials.clear(); }

 protected:
  CohortStore* _basePool;

 private:
  std::vector<uint64_t> _serials;  // stable member numbers: blocks move when a pool grows
};

class CohortStore : public CohortPick {
 public:
  enum EventType { EVENT_CONSTRUCT = 1 };

  explicit CohortStore(Context& context);
  ~CohortStore() override;

  void SetName(const Util::String& name) { _name = name; }
  const Util::String& GetName() const { return _name; }
  Util::ShortID GetCohortStoreID() const { return _id; }
  void SetNewCohortStoreID(Util::ShortID id) { _id = id; }
  Context& GetContext() const { return _context; }

  // An existing property of the parameter's name is kept and returned.
  Util::RefCountPtr<Property> CreateMemberPropertyFromParameter(const Parameter& parameter, Util::ShortID id);
  Util::RefCountPtr<Property> CreatePoolPropertyFromParameter(const Parameter& parameter, Util::ShortID id);
  // Member and pool properties, in creation order.
  std::vector<Util::RefCountPtr<Property>> GetAllPropertiesOfCertainType(PropertyType type) const;
  std::vector<Util::RefCountPtr<Property>> GetAllProperties() const;
  Util::RefCountPtr<Property> GetPropertyByName(const Util::String& name) const;
  Util::RefCountPtr<Property> GetPropertyByID(Util::ShortID id) const;
  Util::RefCountPtr<Property> GetMemberPropertyByName(const Util::String& name) const;

  Member CreateMember();
  bool RemoveMember(const Member& member);
  void RemoveAllMembers();
  int GetMemberBlockSize() const { return _blockSize; }

  int GetNumMembers() const override;
  Member GetMemberByIndex(int index) const override;
  std::vector<Member> GetAllMembers() const override;

  // Selections keep stable member numbers; these translate.
  uint64_t SerialOf(const Member& member) const;
  Member MemberOfSerial(uint64_t serial) const;

  // A member property for every member-owned parameter of the behaviour whose name the pool
  // lacks: from its default, or from its data size and creation object for a data reference.
  void AssimilateIntrinsicPropertiesOfBehaviour(const Util::RefCountPtr<Behaviour>& behaviour);
  void LinkActiveBehaviour(const Util::RefCountPtr<Behaviour>& behaviour);
  void LinkPassiveBehaviour(const Util::RefCountPtr<Behaviour>& behaviour);
  void LinkMemberConstructionBehaviour(const Util::RefCountPtr<Behaviour>& behaviour);
  void LinkPoolConstructionBehaviour(const Util::RefCountPtr<Behaviour>& behaviour);
  // One update: the first call on a pool not built yet raises EVENT_CONSTRUCT for it and runs
  // the pool-construction behaviour; member construction runs for each member once; then
  // "TimeElapsed" is set to the context's fixed step and the active behaviours run in link order.
  void ProcessCohortStore();
  bool IsBuilt() const { return _built; }

 private:
  struct Entry {
    Util::RefCountPtr<Property> property;
    bool member;
  };
  struct Block {
    uint64_t serial;
    unsigned char* data;
  };
  Util::RefCountPtr<Property> CreateProperty(const Parameter& parameter, Util::ShortID id, bool member);
  void Layout();
  unsigned char* NewBlock() const;

  void Run(Behaviour& behaviour, std::vector<Member>& members);
  void RunMemberConstruction();

  Context& _context;
  Util::String _name;
  Util::ShortID _id;
  std::vector<Util::RefCountPtr<Behaviour>> _active, _passive;
  Util::RefCountPtr<Behaviour> _memberConstruction, _poolConstruction;
  bool _built = false;
  uint64_t _constructedUpTo = 0;  // member serials up to this have had member construction
  std::vector<Entry> _properties;
  std::vector<Block> _members;
  int _blockSize = 0;
  uint64_t _nextSerial = 1;

  CohortStore(const CohortStore&) = delete;
  CohortStore& operator=(const CohortStore&) = delete;
};

// A way from a root pool through member selections to a property, with one index per pool or
// selection level, root first. It keeps identifiers and names, so it can be read back before
// the pools it names exist; they are looked up when it is used.
class Path {
 public:
  Path() {}

  void Clear();
  void SetRootCohortStore(CohortStore* pool);
  void SetRootCohortStoreID(Util::ShortID id);
  Util::ShortID GetRootCohortStoreID() const { return _rootID; }
  CohortStore* GetRootCohortStore() const;
  void AddRootingCohortPickFront(const Util::RefCountPtr<CohortPickProperty>& selection);
  void AddRootingCohortPickBack(const Util::RefCountPtr<CohortPickProperty>& selection);
  int GetNumRootingCohortPicks() const { return static_cast<int>(_picks.size()); }
  void SetDestinationProperty(const Util::RefCountPtr<Property>& property);
  // The destination as the pools now hold it, or the one set; NIL when there is none.
  Util::RefCountPtr<Property> GetDestinationProperty() const;
  Util::RefCountPtr<Property> GetDestinationPropertyIncludingCohortPicks() const;
  Util::ShortID GetDestinationPropertyID() const { return _destination.id; }

  // One index per pool or selection level, root first.
  std::vector<uint32_t>& GetIndicesForManipulation() { return _indices; }
  const std::vector<uint32_t>& GetIndices() const { return _indices; }

  // The destination's data for the members the indices select; null when a level has no
  // such member or the path leads nowhere.
  void* GetDestinationPropertyDataUsingIndices() const;
  // The destination's data when it is not held per member; null otherwise.
  void* GetDestinationPropertyDataNoIndices() const;
  // Root = the pool that holds a property of that identifier, no selections; the property
  // itself as destination when no pool holds it.
  void MakeShortestPossiblePathToProperty(const Util::RefCountPtr<Property>& property);
  Util::String GetPathName() const;

  bool SaveToStream(std::ostream& stream) const;
  // Bad text leaves the path empty and gives false.
  bool LoadFromStream(std::istream& stream);

 private:
  struct Step {
    Util::ShortID id = 0;
    Util::String name;
    Util::RefCountPtr<Property> direct;  // as given, used when no pool holds it
  };
  void AddRootingCohortPick(const Util::RefCountPtr<CohortPickProperty>& selection, bool front);
  Util::RefCountPtr<Property> Resolve(const Step& step, const CohortStore* pool) const;
  void* ValueFor(Property& property, const Member& member) const;
  void ResizeIndices();

  Util::ShortID _rootID = 0;
  bool _hasRoot = false;
  std::vector<Step> _picks;
  Step _destination;
  bool _hasDestination = false;
  std::vector<uint32_t> _indices;
};

class Context {
 public:
  Context();
  ~Context();

  const std::vector<CohortStore*>& GetAllCohortStores() const { return _pools; }
  CohortStore* GetCohortStoreFromID(Util::ShortID id) const;

  bool IsPropertyIDUsed(Util::ShortID id) const;
  void RegisterPropertyID(Util::ShortID id);
  void UnregisterPropertyID(Util::ShortID id);

  // Context-wide values by name, "TimeElapsed" (float) among them; NIL for an unknown name.
  Util::RefCountPtr<Property> GetGlobalProperty(const Util::String& name);
  Util::RefCountPtr<Property> AddGlobalProperty(const Parameter& parameter);

  // The step "TimeElapsed" gets on each pool update: 1/60 s unless set.
  float GetFixedTimeStep() const { return _fixedStep; }
  void SetFixedTimeStep(float step) { _fixedStep = step; }

  // Engine internals: identifiers never handed out twice and not 0.
  Util::ShortID DrawPropertyID();
  Util::ShortID DrawCohortStoreID();
  void AddCohortStore(CohortStore* pool);
  void RemoveCohortStore(CohortStore* pool);

 private:
  void EnsureGlobals();

  std::vector<CohortStore*> _pools;
  std::set<Util::ShortID> _registered;
  std::map<Util::String, Util::RefCountPtr<Property>> _globals;
  bool _globalsMade = false;
  Util::ShortID _nextPropertyID = 1;
  Util::ShortID _nextPoolID = 1;
  float _fixedStep = 1.0f / 60.0f;

  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

class ContextManager {
 public:
  // Made on first use, so static initialisers of other libraries reach it while they load.
  static Context& GetMainContext();
  // Makes a behaviour known by its factory's name; a name already taken is refused with a
  // message. A factory leaves the registry when it is destroyed.
  static bool RegisterBehaviour(BehaviourFactory* factory);
  static void UnregisterBehaviour(BehaviourFactory* factory);
  static BehaviourFactory* GetBehaviourFactory(const Util::String& name);
  // NIL for an unknown name.
  static Util::RefCountPtr<Behaviour> CreateBehaviour(const Util::String& name);
  static std::vector<Util::String> GetBehaviourNames();
};

class GlobalEventManager {
 public:
  static void RegisterListener(Util::EventListener* listener, int type);
  static void UnregisterListener(Util::EventListener* listener);
  // Calls the type's listeners in registration order.
  static void RaiseEvent(const Util::Event& event);
};

class GlobalMessageManager {
 public:
  static void OutputMessage(const Util::String& text);
  // The messages joined by line ends, cut to size - 1 bytes, always terminated.
  static void GetAllMessages(char* buffer, int size);
  static void ClearMessages();
};

// A behaviour's parameter as bound to a pool: where its value lives.
struct Basic_Parameter {
  int dataOffset = -1;             // in the member's block, when perMember is 1
  Property* property = nullptr;    // the bound property, null when none
  int perMember = 0;               // 1: the value lives in each member's block
  Parameter* parameter = nullptr;  // the declared record
};

// Base of behaviours. Virtual operations in the engine's order.
class Behaviour {
 public:
  // Scale of the debug drawing's scaled arrows.
  static float debugRenderScale;

  Behaviour();
  virtual ~Behaviour();
  virtual bool CheckForUpdate();
  virtual void ProcessMembers(std::vector<Member>& members, Member& current);
  // Runs the behaviour once over the members of the pool it is linked into.
  virtual void TriggerLiveBehaviour();
  virtual void CreateParameterInterface();

  void SetBehaviourName(const Util::String& name) { _name = name; }
  const Util::String& GetBehaviourName() const { return _name; }
  // Sizes the fast parameters to the interface; binding fills them when the behaviour is linked.
  void Initialize();
  void ClearParameterInterface();
  void AddParameterToInterfaceFront(Parameter& parameter);
  const std::vector<Parameter*>& GetParameterInterface() const { return _interface; }
  int GetNumParameters() const { return static_cast<int>(_interface.size()); }
  // In interface order; null before Initialize.
  Basic_Parameter* GetFastParams() { return _fast.empty() ? nullptr : _fast.data(); }

  // The bound property's current value, or the parameter's default when nothing is bound.
  float ReadFlexibleConstValue(int index) const;
  Math::Vec3 ReadFlexibleConstVec3(int index) const;
  float ReadLiveValue(int index) const;
  Math::Vec3 ReadLiveVec3(int index) const;

  // The property of that name in the pool that selection parameter index reaches, or null.
  Property* GetPropertyByName(const Util::String& name, int selectionIndex) const;

  bool GetDebugRenderEnabled() const { return _debugRender; }
  void SetDebugRenderEnabled(bool enabled) { _debugRender = enabled; }

  // What a behaviour channel binds to a bound (owner 2) parameter; kept across re-binding.
  void BindParameterProperty(int index, const Util::RefCountPtr<Property>& property);
  // Binds every parameter to the pool, its member properties and the context's globals.
  void BindParameters(CohortStore* pool);
  CohortStore* GetPool() const { return _pool; }

 private:
  const void* ValueAddress(int index) const;

  Util::String _name;
  std::vector<Parameter*> _interface;
  std::vector<Basic_Parameter> _fast;
  std::vector<Util::RefCountPtr<Property>> _explicit;  // per index, NIL when none
  std::vector<Util::RefCountPtr<Property>> _held;      // keeps the bound properties alive
  CohortStore* _pool = nullptr;
  bool _debugRender = false;

  Behaviour(const Behaviour&) = delete;
  Behaviour& operator=(const Behaviour&) = delete;
};

// Creates behaviours of one name.
class BehaviourFactory {
 public:
  BehaviourFactory();
  virtual ~BehaviourFactory();
  virtual Util::RefCountPtr<Behaviour> CreateBehaviour() = 0;
  void Init() { _initialised = true; }
  bool IsInitialised() const { return _initialised; }
  const Util::String& GetName() const { return behaviourName; }

  Util::String behaviourName;

 private:
  bool _initialised = false;
  BehaviourFactory(const BehaviourFactory&) = delete;
  BehaviourFactory& operator=(const BehaviourFactory&) = delete;
};

// A property that holds a behaviour; triggering it runs that behaviour once over its pool.
class BehaviourProperty : public Property {
 public:
  explicit BehaviourProperty(const Parameter& parameter);
  explicit BehaviourProperty(const Util::String& name);
  void SetBehaviour(const Util::RefCountPtr<Behaviour>& behaviour);
  const Util::RefCountPtr<Behaviour>& GetBehaviour() const { return _behaviour; }
  void Trigger() override;

 private:
  Util::RefCountPtr<Behaviour> _behaviour;
};

}  // namespace Crowd
