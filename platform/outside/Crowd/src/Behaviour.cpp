// Behaviours: their parameter interface and its binding to a pool, the factory registry, the
// behaviour property, and the pool update that runs them.
#include <algorithm>
#include <cstring>

#include "Crowd.h"

namespace Crowd {

// Each parameter a behaviour declares is bound by name and type to a property, and the behaviour
// is then handed a list of members to process. Initialize makes the per-parameter arrays match the
// interface, BindParameters fills them, and the read methods take their values from there. Linking
// into a pool binds once; every run binds again before ProcessMembers. ProcessCohortStore drives a
// pool's behaviours, while TriggerLiveBehaviour runs a single one on demand.
float Behaviour::debugRenderScale = 1.0f;

// ---- Behaviour ----------------------------------------------------------------------------
Behaviour::Behaviour() = default;
Behaviour::~Behaviour() = default;

// By default a behaviour is due at every update; returning false makes CohortStore::Run skip it
// before binding.
bool Behaviour::CheckForUpdate() { return true; }
void Behaviour::ProcessMembers(std::vector<Member>&, Member&) {}
void Behaviour::CreateParameterInterface() {}

// Does not ask CheckForUpdate, so a trigger runs even a behaviour that would skip its update.
// Without a pool from an earlier BindParameters it does nothing.
void Behaviour::TriggerLiveBehaviour() {
  if (!_pool) return;
  BindParameters(_pool);
  std::vector<Member> members = _pool->GetAllMembers();
  Member current;
  ProcessMembers(members, current);
}

// Bindings in _fast and _held start over, but _explicit is only resized, so properties given
// through BindParameterProperty survive.
void Behaviour::Initialize() {
  _fast.assign(_interface.size(), Basic_Parameter());
  for (size_t i = 0; i < _interface.size(); ++i) _fast[i].parameter = _interface[i];
  _explicit.resize(_interface.size());
  _held.assign(_interface.size(), Property::NIL);
}

// Drops the pointers only; the parameters are not deleted. Unlike Initialize, this also forgets
// the explicit bindings.
void Behaviour::ClearParameterInterface() {
  _interface.clear();
  _fast.clear();
  _explicit.clear();
  _held.clear();
}

// Keeps the address, so the parameter must live as long as it is listed. Each insertion shifts the
// indices: adding A and then B leaves B at 0 and A at 1.
void Behaviour::AddParameterToInterfaceFront(Parameter& parameter) {
  _interface.insert(_interface.begin(), &parameter);
}

void Behaviour::BindParameterProperty(int index, const Util::RefCountPtr<Property>& property) {
  if (index < 0 || static_cast<size_t>(index) >= _interface.size()) return;
  if (_explicit.size() < _interface.size()) _explicit.resize(_interface.size());
  _explicit[static_cast<size_t>(index)] = property;
  // Before Initialize the sizes differ, so the property just waits in _explicit for the next
  // binding.
  if (_fast.size() == _interface.size()) BindParameters(_pool);
}

void Behaviour::BindParameters(CohortStore* pool) {
  _pool = pool;
  // Parameters added since the last Initialize change the size; without this the slots indexed
  // below would not exist.
  if (_fast.size() != _interface.size()) Initialize();
  Context& context = ContextManager::GetMainContext();
  for (size_t i = 0; i < _interface.size(); ++i) {
    Parameter& parameter = *_interface[i];
    Basic_Parameter bound;
    bound.parameter = &parameter;
    Util::RefCountPtr<Property> property;
    // A property of another type under the parameter's name is not bound: the behaviour would
    // read and write it as its own type, past the property's value.
    auto ofType = [&parameter](Util::RefCountPtr<Property> found) {
      return !found.IsNull() && found->GetPropertyType() == parameter.GetPropertyType() ? found : Property::NIL;
    };
    Util::RefCountPtr<Property> member =
        ofType(pool ? pool->GetMemberPropertyByName(parameter.GetName()) : Property::NIL);
    switch (parameter.GetOwner()) {
      case OWNER_MEMBER:
        property = member;
        break;
      case OWNER_BOUND:
        // An explicit property takes precedence over the pool's member property. If its type does
        // not match, the parameter ends up with no property rather than falling back to the member
        // one.
        property = _explicit[i].IsNull() ? member : ofType(_explicit[i]);
        break;
      case OWNER_GLOBAL:
        property = ofType(context.GetGlobalProperty(parameter.GetName()));
        break;
      default:
        break;
    }
    // Decided by the pool's own member property, even where an explicit property is bound.
    // Otherwise perMember stays 0 and dataOffset -1.
    if (!member.IsNull() && parameter.GetOwner() != OWNER_GLOBAL) {
      bound.perMember = 1;
      bound.dataOffset = member->GetDataOffset();
    }
    bound.property = property.Get();
    _held[i] = property;
    _fast[i] = bound;
  }
}

// For a per-member parameter this is the property's own value, not the value in any member's
// block.
const void* Behaviour::ValueAddress(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= _interface.size()) return nullptr;
  if (static_cast<size_t>(index) < _fast.size() && _fast[static_cast<size_t>(index)].property)
    return _fast[static_cast<size_t>(index)].property->GetData();
  return _interface[static_cast<size_t>(index)]->GetDefaultData();
}

// Copies four bytes without a type check, so the index must be that of a float parameter. An index
// out of range reads as 0.
float Behaviour::ReadFlexibleConstValue(int index) const {
  const void* value = ValueAddress(index);
  float f = 0.0f;
  if (value) std::memcpy(&f, value, sizeof(f));
  return f;
}

Math::Vec3 Behaviour::ReadFlexibleConstVec3(int index) const {
  const void* value = ValueAddress(index);
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (value) std::memcpy(v, value, sizeof(v));
  return Math::Vec3(v[0], v[1], v[2]);
}

float Behaviour::ReadLiveValue(int index) const { return ReadFlexibleConstValue(index); }
Math::Vec3 Behaviour::ReadLiveVec3(int index) const { return ReadFlexibleConstVec3(index); }

Property* Behaviour::GetPropertyByName(const Util::String& name, int selectionIndex) const {
  if (selectionIndex < 0 || static_cast<size_t>(selectionIndex) >= _fast.size()) return nullptr;
  Property* selection = _fast[static_cast<size_t>(selectionIndex)].property;
  if (!selection || selection->GetPropertyType() != TYPE_COHORTPICK) return nullptr;
  CohortStore* pool = nullptr;
  // A CohortPickProperty can name its pool even with no selection held; a plain property of this
  // type only stores a CohortPick pointer, which may be null.
  if (CohortPickProperty* pick = dynamic_cast<CohortPickProperty*>(selection))
    pool = pick->GetBasePool();
  else if (CohortPick* held = *static_cast<CohortPick**>(selection->GetData()))
    pool = held->GetBasePool();
  if (!pool) return nullptr;
  return pool->GetPropertyByName(name).Get();
}

// ---- Factories ----------------------------------------------------------------------------
namespace {
// Created on first use and never deleted, so factories that are static objects can register during
// start-up and unregister during shutdown, whatever the order.
std::vector<BehaviourFactory*>& Factories() {
  static std::vector<BehaviourFactory*>* factories = new std::vector<BehaviourFactory*>;
  return *factories;
}
}  // namespace

BehaviourFactory::BehaviourFactory() = default;
BehaviourFactory::~BehaviourFactory() { ContextManager::UnregisterBehaviour(this); }

// Registering the same factory twice succeeds without a second entry. Names are compared as they
// stand now, so behaviourName must be set before the call.
bool ContextManager::RegisterBehaviour(BehaviourFactory* factory) {
  if (!factory) return false;
  for (BehaviourFactory* known : Factories()) {
    if (known == factory) return true;
    if (known->GetName() == factory->GetName()) {
      Util::String message("Behaviour \"");
      message.Append(factory->GetName());
      message.Append("\" is already registered; the second factory is refused.");
      GlobalMessageManager::OutputMessage(message);
      return false;
    }
  }
  Factories().push_back(factory);
  return true;
}

// A factory that was refused or never registered is simply not found, so the destructor can call
// this unconditionally.
void ContextManager::UnregisterBehaviour(BehaviourFactory* factory) {
  auto& factories = Factories();
  factories.erase(std::remove(factories.begin(), factories.end(), factory), factories.end());
}

BehaviourFactory* ContextManager::GetBehaviourFactory(const Util::String& name) {
  for (BehaviourFactory* factory : Factories())
    if (factory->GetName() == name) return factory;
  return nullptr;
}

Util::RefCountPtr<Behaviour> ContextManager::CreateBehaviour(const Util::String& name) {
  BehaviourFactory* factory = GetBehaviourFactory(name);
  return factory ? factory->CreateBehaviour() : Util::RefCountPtr<Behaviour>();
}

std::vector<Util::String> ContextManager::GetBehaviourNames() {
  std::vector<Util::String> names;
  for (BehaviourFactory* factory : Factories()) names.push_back(factory->GetName());
  return names;
}

// ---- BehaviourProperty --------------------------------------------------------------------
BehaviourProperty::BehaviourProperty(const Parameter& parameter) : Property(parameter) {
  _type = TYPE_BEHAVIOUR;
  if (const BehaviourProperty* source = dynamic_cast<const BehaviourProperty*>(&parameter))
    SetBehaviour(source->_behaviour);
}

BehaviourProperty::BehaviourProperty(const Util::String& name)
    : Property(OWNER_BOUND, TYPE_BEHAVIOUR, name, SCOPE_0, nullptr) {}

// The counted pointer keeps the behaviour alive; the raw one in _value is what readers of the
// property's data get. Both must change together.
void BehaviourProperty::SetBehaviour(const Util::RefCountPtr<Behaviour>& behaviour) {
  _behaviour = behaviour;
  Behaviour* raw = behaviour.Get();
  std::memcpy(_value, &raw, sizeof(raw));
}

void BehaviourProperty::Trigger() {
  if (!_behaviour.IsNull()) _behaviour->TriggerLiveBehaviour();
}

// ---- The pool's behaviours ----------------------------------------------------------------
void CohortStore::AssimilateIntrinsicPropertiesOfBehaviour(const Util::RefCountPtr<Behaviour>& behaviour) {
  if (behaviour.IsNull()) return;
  for (Parameter* parameter : behaviour->GetParameterInterface()) {
    // Behaviours that declare the same member parameter name therefore share one property.
    if (parameter->GetOwner() != OWNER_MEMBER || !GetPropertyByName(parameter->GetName()).IsNull()) continue;
    CreateMemberPropertyFromParameter(*parameter, 0);
  }
}

// The list is not checked for duplicates: a behaviour linked twice runs twice per update.
void CohortStore::LinkActiveBehaviour(const Util::RefCountPtr<Behaviour>& behaviour) {
  if (behaviour.IsNull()) return;
  _active.push_back(behaviour);
  behaviour->BindParameters(this);
}

// ProcessCohortStore does not run this list; binding gives the behaviour the pool that
// TriggerLiveBehaviour needs.
void CohortStore::LinkPassiveBehaviour(const Util::RefCountPtr<Behaviour>& behaviour) {
  if (behaviour.IsNull()) return;
  _passive.push_back(behaviour);
  behaviour->BindParameters(this);
}

// Replaces the previous behaviour; a null one removes it.
void CohortStore::LinkMemberConstructionBehaviour(const Util::RefCountPtr<Behaviour>& behaviour) {
  _memberConstruction = behaviour;
  if (!behaviour.IsNull()) behaviour->BindParameters(this);
}

void CohortStore::LinkPoolConstructionBehaviour(const Util::RefCountPtr<Behaviour>& behaviour) {
  _poolConstruction = behaviour;
  if (!behaviour.IsNull()) behaviour->BindParameters(this);
}

void CohortStore::Run(Behaviour& behaviour, std::vector<Member>& members) {
  if (!behaviour.CheckForUpdate()) return;
  // Bound again each time: properties made since the link are found, offsets stay current.
  behaviour.BindParameters(this);
  Member current;
  behaviour.ProcessMembers(members, current);
}

// Picks members by serial: with _constructedUpTo at 3 and serials 2, 4 and 5, members 4 and 5 are
// fresh and the mark becomes 5.
void CohortStore::RunMemberConstruction() {
  std::vector<Member> fresh;
  uint64_t newest = _constructedUpTo;
  for (const Block& b : _members)
    if (b.serial > _constructedUpTo) {
      fresh.push_back(Member(b.data));
      newest = std::max(newest, b.serial);
    }
  // Raised before the run and even when no behaviour is linked, so members present now are not
  // constructed by a behaviour linked later.
  _constructedUpTo = newest;
  // Kept alive through the run: a behaviour may relink the pool's behaviours.
  Util::RefCountPtr<Behaviour> behaviour = _memberConstruction;
  if (!fresh.empty() && !behaviour.IsNull()) Run(*behaviour, fresh);
}

void CohortStore::ProcessCohortStore() {
  if (!_built) {
    // Set before the event, so a listener that updates this pool does not start construction
    // again.
    _built = true;
    GlobalEventManager::RaiseEvent(Util::Event(EVENT_CONSTRUCT, this));
    // Read after the event, so a behaviour linked by a listener still runs here.
    Util::RefCountPtr<Behaviour> pool = _poolConstruction;
    if (!pool.IsNull()) {
      std::vector<Member> members = GetAllMembers();
      Run(*pool, members);
    }
  }
  // Comes after pool construction so that members created there are constructed before the active
  // behaviours see them.
  RunMemberConstruction();
  Util::RefCountPtr<Property> time = _context.GetGlobalProperty("TimeElapsed");
  float step = _context.GetFixedTimeStep();
  if (!time.IsNull()) time->SetData(&step);
  // Iterates over a copy because a behaviour may link others while running; those first run at the
  // next update.
  std::vector<Util::RefCountPtr<Behaviour>> active = _active;
  for (Util::RefCountPtr<Behaviour>& behaviour : active) {
    // Fetched anew for each behaviour: the one before may have added or removed members, and
    // blocks move when the pool grows, leaving old handles stale.
    std::vector<Member> members = GetAllMembers();
    Run(*behaviour, members);
  }
}

}  // namespace Crowd
