// What every behaviour of this library shares: the construction of a behaviour object, its
// parameter interface built from the class's records, the three statics of the call in
// progress, and the reads and writes of parameter values by interface index.
#pragma once
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "Crowd.h"
#include "CrowdGeometry.h"
#include "MathCore.h"

namespace Latches {

// The float default of "TimeElapsed" and of a member's "NodeIndex": one zero for the library.
inline float zeroDefault = 0.0f;

// A vector default handed to a record's constructor, which copies the three values from it.
struct VectorDefault {
  VectorDefault(float x, float y, float z) : v{x, y, z} {}
  operator void*() { return v; }
  float v[3];
};

// The data object of the capsule records (the crowd toolkit's exported capsule creator).
Crowd::InstanceCreationFunctor& CapsuleCreator();

// Static records and factories are built in table order: records of behaviour k at
// RecordPriority(k), its factory right after them. Initialisation across translation units
// has no order of its own.
constexpr int RecordPriority(int k) { return 1000 + 2 * k; }
constexpr int FactoryPriority(int k) { return 1001 + 2 * k; }
#define LATCH_STATIC(priority) __attribute__((init_priority(priority)))
// One record of the behaviour of order kOrder (in scope where it is used).
// The arguments are the record's owner, type, name, scope and data.
#define LATCH_RECORD(variable, ...) Crowd::Parameter variable LATCH_STATIC(Latches::RecordPriority(kOrder))(__VA_ARGS__)
// The behaviour's named factory class and its one object, built after the records.
#define LATCH_FACTORY(Behaviour)                                                      \
  class Behaviour##BehaviourFactory : public Latches::LatchFactory<Behaviour> {       \
   public:                                                                            \
    Behaviour##BehaviourFactory() : LatchFactory(#Behaviour) {}                       \
  };                                                                                  \
  namespace {                                                                         \
  Behaviour##BehaviourFactory factory LATCH_STATIC(Latches::FactoryPriority(kOrder)); \
  }

// Derived provides `static Crowd::Parameter* const records[]` (interface order) and
// `void Compute(std::vector<Crowd::Member>&, Crowd::Member&)`.
template <class Derived>
class LatchBehaviour : public Crowd::Behaviour {
 public:
  // The call in progress. The behaviour and its table keep the last object after a call;
  // the member's data address is null outside one.
  static inline Derived* processing = nullptr;
  static inline Crowd::Basic_Parameter* fastParams = nullptr;
  static inline unsigned char* memberData = nullptr;

  void CreateParameterInterface() override {
    ClearParameterInterface();
    for (size_t i = std::size(Derived::records); i-- > 0;) {
      Crowd::Parameter& record = *Derived::records[i];
      if (record.GetPropertyType() == Crowd::TYPE_DATAREFERENCE) {
        Crowd::InstanceCreationFunctor& creator = CapsuleCreator();
        record.SetDataSize(creator.GetInstanceSize());
        record.SetCreator(&creator);
      }
      AddParameterToInterfaceFront(record);
    }
  }

  void ProcessMembers(std::vector<Crowd::Member>& members, Crowd::Member& current) override {
    memberData = nullptr;
    processing = static_cast<Derived*>(this);
    fastParams = GetFastParams();
    static_cast<Derived*>(this)->Compute(members, current);
    memberData = nullptr;
  }

 protected:
  explicit LatchBehaviour(const char* name) {
    SetBehaviourName(Util::String(name));
    LatchBehaviour::CreateParameterInterface();
    Initialize();
  }

  // Runs f once per member, in order, with current and the member static set to it.
  template <class F>
  void ForEachMember(std::vector<Crowd::Member>& members, Crowd::Member& current, F&& f) {
    for (Crowd::Member& member : members) {
      current = member;
      memberData = static_cast<unsigned char*>(member.GetData());
      f();
    }
  }

  // The current member's value of parameter i, or null when this member holds none.
  static void* MemberSlot(int i) {
    const Crowd::Basic_Parameter* p = Fast(i);
    if (!memberData || !p || p->perMember != 1 || p->dataOffset < 0) return nullptr;
    return memberData + p->dataOffset;
  }
  static Math::Capsule2D* MemberCapsule(int i) { return static_cast<Math::Capsule2D*>(MemberSlot(i)); }
  static bool LoadMember(int i, float& value) { return Load(MemberSlot(i), &value, 1); }
  static bool LoadMember(int i, Math::Vec3& value) { return Load(MemberSlot(i), &value.x, 3); }
  static bool StoreMember(int i, float value) { return Store(MemberSlot(i), &value, 1); }
  static bool StoreMember(int i, const Math::Vec3& value) { return Store(MemberSlot(i), &value.x, 3); }

  // A bound value read once per call, replaced by the member's own where it holds one.
  static float PerMember(int i, float callValue) {
    LoadMember(i, callValue);
    return callValue;
  }
  static Math::Vec3 PerMember(int i, Math::Vec3 callValue) {
    LoadMember(i, callValue);
    return callValue;
  }

  // A member selection: the member's own where it holds one, else the bound property's.
  static Crowd::CohortPick* Selection(int i) {
    Crowd::CohortPick* pick = nullptr;
    if (void* own = MemberSlot(i)) {
      std::memcpy(&pick, own, sizeof(pick));
      return pick;
    }
    const Crowd::Basic_Parameter* p = Fast(i);
    if (p && p->property && p->property->GetData()) std::memcpy(&pick, p->property->GetData(), sizeof(pick));
    return pick;
  }

  // An output, written to the bound property; nothing when none is bound.
  static void Output(int i, float value) {
    if (Crowd::Property* property = Bound(i)) property->SetData(&value);
  }
  static void Output(int i, const Math::Vec3& value) {
    const float v[3] = {value.x, value.y, value.z};
    if (Crowd::Property* property = Bound(i)) property->SetData(v);
  }
  // Runs the behaviour held by a behaviour parameter.
  static void Trigger(int i) {
    if (Crowd::Property* property = Bound(i)) property->Trigger();
  }
  // An engine value ("TimeElapsed"): its property's current float, 0 when none is bound.
  static float Global(int i) {
    float value = 0.0f;
    Crowd::Property* property = Bound(i);
    if (property && property->GetData()) std::memcpy(&value, property->GetData(), sizeof(value));
    return value;
  }

 private:
  static const Crowd::Basic_Parameter* Fast(int i) {
    if (!fastParams || !processing || i < 0 || i >= processing->GetNumParameters()) return nullptr;
    return &fastParams[i];
  }
  static Crowd::Property* Bound(int i) {
    const Crowd::Basic_Parameter* p = Fast(i);
    return p ? p->property : nullptr;
  }
  static bool Load(const void* slot, float* to, size_t n) {
    if (!slot) return false;
    std::memcpy(to, slot, n * sizeof(float));
    return true;
  }
  static bool Store(void* slot, const float* from, size_t n) {
    if (!slot) return false;
    std::memcpy(slot, from, n * sizeof(float));
    return true;
  }
};

// Registers itself under the behaviour's name when built; makes the behaviour's objects.
template <class B>
class LatchFactory : public Crowd::BehaviourFactory {
 public:
  explicit LatchFactory(const char* name) {
    behaviourName = Util::String(name);
    Crowd::ContextManager::RegisterBehaviour(this);
    Init();
  }
  Util::RefCountPtr<Crowd::Behaviour> CreateBehaviour() override {
    B* made = new B;
    B::processing = made;
    B::fastParams = made->GetFastParams();
    return Util::RefCountPtr<Crowd::Behaviour>(made);
  }
};

}  // namespace Latches
