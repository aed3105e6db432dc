// Behaviours: the parameter interface, binding to a pool, reads, the construction event, the
// pool update's order, triggers, and factories registered by another library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Crowd.h"

using namespace Crowd;

namespace {

// Drives a logging behaviour through its life in a pool: building its parameter interface, binding
// properties, and running in the update. The parameter records at file level are shared by every
// Probe, which adds them to its interface in its constructor. Linking to a pool then fills the
// fast parameter table, and ProcessMembers reads through that table. Order is checked by letting
// several probes append to one string. The main context and the message list are shared with other
// tests, so the tests use their own pools and clear messages around their checks.
class NullCreator : public ThingCreatorFunctor {
 public:
  void CreateInstance(void* address, void*) override { std::memset(address, 0, 20); }
  void DestroyInstance(void*, void*) override {}
  int GetInstanceSize() override { return 20; }
} capsuleCreator;

// These are the values a read falls back to while nothing is bound: "Gain" reads 0.5 and the z of
// "Heading" reads 1.
const float kSpeed = 2.0f, kGain = 0.5f;
const float kHeading[3] = {0.0f, 0.0f, 1.0f};
// One parameter of each owner and type.
Parameter speed(OWNER_MEMBER, TYPE_FLOAT, "Speed", SCOPE_1, (void*)&kSpeed);
Parameter heading(OWNER_MEMBER, TYPE_VECTOR, "Heading", SCOPE_1, (void*)kHeading);
Parameter gain(OWNER_BOUND, TYPE_FLOAT, "Gain", SCOPE_0, (void*)&kGain);
Parameter others(OWNER_BOUND, TYPE_COHORTPICK, "Others", SCOPE_0, nullptr);
Parameter onHit(OWNER_BOUND, TYPE_BEHAVIOUR, "OnHit", SCOPE_0, nullptr);
Parameter capsule(OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, nullptr);
Parameter timeElapsed(OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, nullptr);

// These index both the parameter interface and the fast parameter table, so their order must match
// the records array in CreateParameterInterface.
enum { kSpeedIndex, kHeadingIndex, kGainIndex, kOthersIndex, kOnHitIndex, kCapsuleIndex, kTimeIndex };

// Logs its runs; reads "Gain" once per call and per member where the member holds it.
class Probe : public Behaviour {
 public:
  // The interface has to exist before Initialize. The virtual call made here runs Probe's version
  // even while a derived object is being built. The log may be null, and then runs are not
  // recorded.
  explicit Probe(std::string tag, std::string* log) : tag(std::move(tag)), log(log) {
    SetBehaviourName("Probe");
    CreateParameterInterface();
    Initialize();
  }
  void CreateParameterInterface() override {
    ClearParameterInterface();
    Parameter* records[] = {&speed, &heading, &gain, &others, &onHit, &capsule, &timeElapsed};
    // Each record goes in at the front, so the walk runs backwards: "TimeElapsed" is added first
    // and ends at index 6, "Speed" is added last and ends at index 0.
    for (int i = 6; i >= 0; --i) {
      // The size and creator are set before the record is added. The record is shared, but every
      // Probe writes the same 20 bytes and the same creator, so repeating it changes nothing.
      if (records[i]->GetPropertyType() == TYPE_DATAREFERENCE) {
        records[i]->SetDataSize(capsuleCreator.GetInstanceSize());
        records[i]->SetCreator(&capsuleCreator);
      }
      AddParameterToInterfaceFront(*records[i]);
    }
  }
  void ProcessMembers(std::vector<Member>& members, Member& current) override {
    if (log) *log += tag + "(" + std::to_string(members.size()) + ")";
    // Taken before the loop as the value for members that hold no "Gain" of their own.
    float once = ReadFlexibleConstValue(kGainIndex);
    gains.clear();
    for (Member& m : members) {
      // The caller passed this by reference, so it sees which member is being worked on.
      current = m;
      const Basic_Parameter& p = GetFastParams()[kGainIndex];
      float g = once;
      // The member's value lies at dataOffset within its block. Copying exactly one float is right
      // only because a property of another type is never bound here.
      if (p.perMember == 1) std::memcpy(&g, static_cast<unsigned char*>(m.GetData()) + p.dataOffset, sizeof(g));
      gains.push_back(g);
    }
    // An unbound "OnHit" has a null property, hence the check. Triggering after the loop puts the
    // triggered behaviour's log entry behind this one's own.
    if (trigger && GetFastParams()[kOnHitIndex].property) GetFastParams()[kOnHitIndex].property->Trigger();
  }
  std::string tag;
  std::string* log;
  std::vector<float> gains;
  bool trigger = false;
};

TEST(CrowdBehaviour, InterfaceOrderBindingAndReads) {
  Context& context = ContextManager::GetMainContext();
  CohortStore pool(context), targets(context);
  float age = 7.0f;
  Util::RefCountPtr<Property> targetAge =
      targets.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "Age", SCOPE_1, &age), 0);

  Util::RefCountPtr<Behaviour> behaviour(new Probe("p", nullptr));
  Probe& probe = static_cast<Probe&>(*behaviour);
  const char* names[] = {"Speed", "Heading", "Gain", "Others", "OnHit", "Capsule", "TimeElapsed"};
  ASSERT_EQ(probe.GetNumParameters(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(probe.GetParameterInterface()[i]->GetName().GetText(), names[i]);
  EXPECT_EQ(capsule.GetDataSize(), 20);

  // Before binding a read gives the default.
  EXPECT_EQ(probe.ReadFlexibleConstValue(kGainIndex), 0.5f);
  EXPECT_EQ(probe.ReadFlexibleConstVec3(kHeadingIndex).z, 1.0f);

  // Creates member properties in the pool from the behaviour's member-owned parameters. "Gain" is
  // bound-owned and so must not appear among them.
  pool.AssimilateIntrinsicPropertiesOfBehaviour(behaviour);
  EXPECT_FALSE(pool.GetMemberPropertyByName("Speed").IsNull());
  EXPECT_FALSE(pool.GetMemberPropertyByName("Heading").IsNull());
  EXPECT_TRUE(pool.GetMemberPropertyByName("Gain").IsNull());  // bound, not the members'
  Util::RefCountPtr<Property> capsules = pool.GetMemberPropertyByName("Capsule");
  ASSERT_FALSE(capsules.IsNull());
  EXPECT_EQ(capsules->GetInstanceDataSize(), 20);

  float boundGain = 0.75f;
  Util::RefCountPtr<Property> gainProperty(new Property(OWNER_BOUND, TYPE_FLOAT, "Gain", SCOPE_0, &boundGain));
  probe.BindParameterProperty(kGainIndex, gainProperty);
  Util::RefCountPtr<CohortPickProperty> selection(new CohortPickProperty(Util::String("Others")));
  CohortPick targetPick(&targets);
  // The property's value is itself a pointer to a selection, so SetData is given the address of
  // that pointer rather than the selection.
  CohortPick* pickAddress = &targetPick;
  selection->SetData(&pickAddress);
  probe.BindParameterProperty(kOthersIndex, selection);
  pool.LinkActiveBehaviour(behaviour);

  // This pointer is kept across the later update and read again there, so the changed binding of
  // "Gain" is seen through the same table.
  Basic_Parameter* fast = probe.GetFastParams();
  EXPECT_EQ(fast[kSpeedIndex].perMember, 1);
  EXPECT_EQ(fast[kSpeedIndex].dataOffset, pool.GetMemberPropertyByName("Speed")->GetDataOffset());
  EXPECT_EQ(fast[kHeadingIndex].dataOffset, pool.GetMemberPropertyByName("Heading")->GetDataOffset());
  EXPECT_EQ(fast[kGainIndex].property, gainProperty.Get());
  EXPECT_EQ(fast[kGainIndex].perMember, 0);
  EXPECT_EQ(fast[kTimeIndex].property, context.GetGlobalProperty("TimeElapsed").Get());
  EXPECT_EQ(fast[kTimeIndex].perMember, 0);
  EXPECT_EQ(fast[kOnHitIndex].property, nullptr);
  EXPECT_EQ(probe.ReadFlexibleConstValue(kGainIndex), 0.75f);

  // The lookup goes through the selection bound at the given index into the pool it selects from,
  // which is why it finds the property of targets and not one of pool.
  EXPECT_EQ(probe.GetPropertyByName("Age", kOthersIndex), targetAge.Get());
  EXPECT_EQ(probe.GetPropertyByName("Nothing", kOthersIndex), nullptr);
  EXPECT_EQ(probe.GetPropertyByName("Age", kGainIndex), nullptr);  // not a selection
  EXPECT_EQ(probe.GetPropertyByName("Age", 99), nullptr);

  // A member property of the bound parameter's name: each member's own value replaces it.
  float memberGain = 0.0f;
  // Added after the behaviour was linked, so the update has to take it up by name for perMember to
  // turn from 0 to 1.
  Util::RefCountPtr<Property> perMember =
      pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "Gain", SCOPE_1, &memberGain), 0);
  pool.CreateMember();
  pool.CreateMember();
  float second = 4.0f;
  // Only the member at index 1 is written. The first keeps the default 0, which gives the gains 0
  // and 4 instead of the bound 0.75 for both.
  perMember->SetDataToCohortPick(&pool, 1, &second);
  pool.ProcessCohortStore();
  EXPECT_EQ(fast[kGainIndex].perMember, 1);
  EXPECT_EQ(fast[kGainIndex].property, gainProperty.Get());
  EXPECT_EQ(probe.gains, (std::vector<float>{0.0f, 4.0f}));
  EXPECT_FLOAT_EQ(probe.ReadLiveValue(kTimeIndex), 1.0f / 60.0f);
}

// A property of another type under a parameter's name would be read and written as the
// parameter's type, past its own value: it is not bound, neither per member nor as the property.
TEST(CrowdBehaviour, PropertiesOfAnotherTypeUnderAParametersNameAreNotBound) {
  Context& context = ContextManager::GetMainContext();
  CohortStore pool(context);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  // Three floats stand under names whose parameters are single floats. They exist before linking,
  // so the link meets them by name and has to turn them down by type.
  pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_VECTOR, "Speed", SCOPE_1, (void*)zero), 0);
  pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_VECTOR, "Gain", SCOPE_1, (void*)zero), 0);
  Util::RefCountPtr<Behaviour> behaviour(new Probe("p", nullptr));
  Probe& probe = static_cast<Probe&>(*behaviour);
  Util::RefCountPtr<Property> vectorGain(new Property(OWNER_BOUND, TYPE_VECTOR, "Gain", SCOPE_0, (void*)zero));
  // The same mismatch by the other route: an explicitly bound property. The slot must stay null,
  // so the read gives 0.5 and not the vector's 0.
  probe.BindParameterProperty(kGainIndex, vectorGain);
  pool.LinkActiveBehaviour(behaviour);

  const Basic_Parameter* fast = probe.GetFastParams();
  EXPECT_EQ(fast[kSpeedIndex].property, nullptr);
  EXPECT_EQ(fast[kSpeedIndex].perMember, 0);
  EXPECT_EQ(fast[kGainIndex].property, nullptr);
  EXPECT_EQ(fast[kGainIndex].perMember, 0);
  EXPECT_EQ(probe.ReadFlexibleConstValue(kGainIndex), kGain);  // the default stands

  // The same names with the parameters' types are bound.
  CohortStore typed(context);
  typed.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "Speed", SCOPE_1, (void*)zero), 0);
  Util::RefCountPtr<Behaviour> other(new Probe("q", nullptr));
  typed.LinkActiveBehaviour(other);
  EXPECT_EQ(static_cast<Probe&>(*other).GetFastParams()[kSpeedIndex].perMember, 1);
}

class ConstructListener : public Util::EventListener {
 public:
  ConstructListener() : Util::EventListener("test") {
    // The base is fully constructed by now, so the listener can be handed over. It receives
    // construction events of every pool, not of one chosen pool.
    GlobalEventManager::RegisterListener(this, CohortStore::EVENT_CONSTRUCT);
  }
  void EventCallback(const Util::Event& event) override { pools.push_back(event.GetCohortStore()); }
  std::vector<CohortStore*> pools;
};

TEST(CrowdBehaviour, TheUpdateBuildsOnceThenRunsTheBehavioursInOrder) {
  Context& context = ContextManager::GetMainContext();
  ConstructListener listener;
  CohortStore pool(context), other(context);
  std::string log;
  // All five share one log, so its text gives the order across behaviours. The start probe is only
  // a placeholder, as Builder is declared further down.
  Util::RefCountPtr<Behaviour> first(new Probe("A", &log)), second(new Probe("B", &log)),
      members(new Probe("M", &log)), start(new Probe("P", &log)), passive(new Probe("Q", &log));

  // The pool construction makes three members; each gets member construction once.
  class Builder : public Probe {
   public:
    using Probe::Probe;
    void ProcessMembers(std::vector<Member>& m, Member& c) override {
      // Logging comes first, so the entry shows the pool as it was before the three members are
      // made: "P(0)".
      Probe::ProcessMembers(m, c);
      for (int i = 0; i < 3; ++i) GetPool()->CreateMember();
    }
  };
  start = Util::RefCountPtr<Behaviour>(new Builder("P", &log));
  pool.LinkPoolConstructionBehaviour(start);
  pool.LinkMemberConstructionBehaviour(members);
  pool.LinkActiveBehaviour(first);
  pool.LinkActiveBehaviour(second);
  // A passive behaviour is not run by the update itself. Its entries in the log come only from the
  // trigger in "A".
  pool.LinkPassiveBehaviour(passive);

  // A type-4 property of "A" holds the passive behaviour: triggering it runs that over the pool.
  Util::RefCountPtr<BehaviourProperty> hit(new BehaviourProperty(Util::String("OnHit")));
  hit->SetBehaviour(passive);
  // Bound after "A" was linked, and effective without linking again, as the "Q" entries show.
  static_cast<Probe&>(*first).BindParameterProperty(kOnHitIndex, hit);
  static_cast<Probe&>(*first).trigger = true;

  pool.ProcessCohortStore();
  EXPECT_EQ(listener.pools, (std::vector<CohortStore*>{&pool}));
  // The pool is empty for P, which makes three members. M then sees those three, A runs and
  // triggers Q before B gets its turn.
  EXPECT_EQ(log, "P(0)M(3)A(3)Q(3)B(3)");
  log.clear();
  pool.CreateMember();
  pool.ProcessCohortStore();
  EXPECT_EQ(listener.pools.size(), 1u);  // raised once per pool
  // P does not run again, and M receives only the one new member while the active behaviours get
  // all four.
  EXPECT_EQ(log, "M(1)A(4)Q(4)B(4)");
  EXPECT_FALSE(other.IsBuilt());
  other.ProcessCohortStore();
  EXPECT_EQ(listener.pools, (std::vector<CohortStore*>{&pool, &other}));
}

// Registers "ProbeBehaviour" from its static initialiser.
TEST(CrowdBehaviour, FactoriesOfALibraryGoWithIt) {
  EXPECT_TRUE(ContextManager::CreateBehaviour("ProbeBehaviour").IsNull());
  // Static initialisers of the library run before dlopen returns, so its factory is registered by
  // the next line.
  void* library = dlopen(CROWD_FACTORY_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  {
    // The enclosing block ends the hold on this behaviour before dlclose, so no pointer made by
    // the library's code outlives it.
    Util::RefCountPtr<Behaviour> made = ContextManager::CreateBehaviour("ProbeBehaviour");
    ASSERT_FALSE(made.IsNull());
    EXPECT_STREQ(made->GetBehaviourName().GetText(), "ProbeBehaviour");
    ASSERT_NE(ContextManager::GetBehaviourFactory("ProbeBehaviour"), nullptr);
    // True because ProbeFactory calls Init in its constructor, after registering itself.
    EXPECT_TRUE(ContextManager::GetBehaviourFactory("ProbeBehaviour")->IsInitialised());

    // A second factory of the same name is refused with a message.
    class Second : public BehaviourFactory {
     public:
      Util::RefCountPtr<Behaviour> CreateBehaviour() override { return Util::RefCountPtr<Behaviour>(new Behaviour); }
    } second;
    second.behaviourName = "ProbeBehaviour";
    // Emptied first so that the text searched below can come only from this refusal, and again
    // afterwards so that nothing is left for other tests.
    GlobalMessageManager::ClearMessages();
    EXPECT_FALSE(ContextManager::RegisterBehaviour(&second));
    char messages[256];
    GlobalMessageManager::GetAllMessages(messages, sizeof(messages));
    EXPECT_NE(std::string(messages).find("\"ProbeBehaviour\" is already registered"), std::string::npos);
    GlobalMessageManager::ClearMessages();
  }
  // Unloading destroys the library's static factory. The registry must drop it then, or the
  // lookups below would reach an object that is gone.
  dlclose(library);
  EXPECT_EQ(ContextManager::GetBehaviourFactory("ProbeBehaviour"), nullptr);
  EXPECT_TRUE(ContextManager::CreateBehaviour("ProbeBehaviour").IsNull());
}

// The render scale is one value for the whole class, while the enabled flag belongs to each
// behaviour: setting it on a leaves b unchanged.
TEST(CrowdBehaviour, DebugSettings) {
  EXPECT_EQ(Behaviour::debugRenderScale, 1.0f);
  Behaviour a, b;
  EXPECT_FALSE(a.GetDebugRenderEnabled());
  a.SetDebugRenderEnabled(true);
  EXPECT_TRUE(a.GetDebugRenderEnabled());
  EXPECT_FALSE(b.GetDebugRenderEnabled());
}

}  // namespace
