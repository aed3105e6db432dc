// The behaviour frame on a probe class of its own: construction, the statics of the call in
// progress, and the reads and writes by interface index.
#include <gtest/gtest.h>

#include "LatchFrame.h"

using namespace Crowd;

namespace {

const float kGain = 0.5f;
Parameter position(OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(1, 2, 3));
Parameter gain(OWNER_BOUND, TYPE_FLOAT, "Gain", SCOPE_0, (void*)&kGain);
Parameter others(OWNER_BOUND, TYPE_COHORTPICK, "Others", SCOPE_0, nullptr);
Parameter out(OWNER_BOUND, TYPE_FLOAT, "Out", SCOPE_0, nullptr);
Parameter hit(OWNER_BOUND, TYPE_BEHAVIOUR, "Hit", SCOPE_0, nullptr);
Parameter timeElapsed(OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);

// Counts its runs: what the "Hit" parameter triggers.
class Counter : public Behaviour {
 public:
  void ProcessMembers(std::vector<Member>&, Member&) override { ++runs; }
  int runs = 0;
};

class FrameProbe : public Latches::LatchBehaviour<FrameProbe> {
 public:
  enum { kPosition, kGain, kOthers, kOut, kHit, kTime };
  static Parameter* const records[6];
  FrameProbe() : LatchBehaviour("FrameProbe") {}

  void Compute(std::vector<Member>& members, Member& current) {
    const float gainForAll = ReadFlexibleConstValue(kGain);
    float sum = 0.0f;
    ForEachMember(members, current, [&] {
      seen.push_back(memberData == current.GetData() && processing == this ? memberData : nullptr);
      Math::Vec3 p;
      if (!LoadMember(kPosition, p)) return;
      float g = PerMember(kGain, gainForAll);
      StoreMember(kPosition, Math::Vec3(p.x + g, p.y, p.z));
      sum += g;
    });
    Output(kOut, sum);
    CohortPick* pick = Selection(kOthers);
    selected = pick ? pick->GetNumMembers() : -1;
    Trigger(kHit);
    elapsed = Global(kTime);
  }

  std::vector<void*> seen;
  int selected = -2;
  float elapsed = -1.0f;
};

Parameter* const FrameProbe::records[6] = {&position, &gain, &others, &out, &hit, &timeElapsed};

Math::Vec3 PositionOf(CohortStore& pool, int i) {
  const float* v = static_cast<const float*>(pool.GetMemberPropertyByName("Position")->GetDataFromCohortPick(&pool, i));
  return Math::Vec3(v[0], v[1], v[2]);
}

TEST(LatchFrame, ConstructionInterfaceAndTheStaticsOfTheCall) {
  Latches::LatchFactory<FrameProbe> factory("FrameProbe");
  Util::RefCountPtr<Behaviour> first = factory.CreateBehaviour(), second = factory.CreateBehaviour();
  FrameProbe& a = static_cast<FrameProbe&>(*first);
  // Built in declaration order, initialised, and the last one built held by the statics.
  ASSERT_EQ(a.GetNumParameters(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.GetParameterInterface()[size_t(i)], FrameProbe::records[i]);
  EXPECT_STREQ(a.GetBehaviourName().GetText(), "FrameProbe");
  EXPECT_EQ(FrameProbe::processing, second.Get());
  EXPECT_EQ(FrameProbe::fastParams, second->GetFastParams());
  EXPECT_EQ(FrameProbe::memberData, nullptr);
  // Building the interface again gives the same interface.
  a.CreateParameterInterface();
  EXPECT_EQ(a.GetNumParameters(), 6);

  Context& context = ContextManager::GetMainContext();
  CohortStore pool(context), targets(context);
  pool.AssimilateIntrinsicPropertiesOfBehaviour(first);
  for (int i = 0; i < 3; ++i) pool.CreateMember();
  targets.CreateMember();
  targets.CreateMember();

  float outValue = 0.0f;
  Util::RefCountPtr<Property> outProperty(new Property(OWNER_BOUND, TYPE_FLOAT, "Out", SCOPE_0, &outValue));
  a.BindParameterProperty(FrameProbe::kOut, outProperty);
  Util::RefCountPtr<CohortPickProperty> selection(new CohortPickProperty(Util::String("Others")));
  CohortPick* pick = &targets;
  selection->SetData(&pick);
  a.BindParameterProperty(FrameProbe::kOthers, selection);
  Util::RefCountPtr<Behaviour> counter(new Counter);
  Util::RefCountPtr<BehaviourProperty> trigger(new BehaviourProperty(Util::String("Hit")));
  trigger->SetBehaviour(counter);
  counter->BindParameters(&targets);
  a.BindParameterProperty(FrameProbe::kHit, trigger);
  // The second member has a gain of its own.
  float own = 0.0f;
  Util::RefCountPtr<Property> gains =
      pool.CreateMemberPropertyFromParameter(Parameter(OWNER_MEMBER, TYPE_FLOAT, "Gain", SCOPE_1, &own), 0);
  float two = 2.0f;
  gains->SetDataToCohortPick(&pool, 1, &two);
  float quarter = 0.25f;
  gains->SetDataToCohortPick(&pool, 2, &quarter);
  pool.LinkActiveBehaviour(first);
  pool.ProcessCohortStore();

  EXPECT_EQ(a.seen.size(), 3u);
  for (void* seen : a.seen) EXPECT_NE(seen, nullptr);
  EXPECT_EQ(PositionOf(pool, 0).x, 1.0f);  // the first member's own gain: 0
  EXPECT_EQ(PositionOf(pool, 1).x, 3.0f);
  EXPECT_EQ(PositionOf(pool, 2).x, 1.25f);
  EXPECT_EQ(PositionOf(pool, 2).y, 2.0f);
  EXPECT_EQ(*static_cast<float*>(outProperty->GetData()), 2.25f);
  EXPECT_EQ(a.selected, 2);
  EXPECT_EQ(static_cast<Counter&>(*counter).runs, 1);
  EXPECT_FLOAT_EQ(a.elapsed, context.GetFixedTimeStep());

  // After the call: the member static is null, the other two keep the object of the call.
  EXPECT_EQ(FrameProbe::processing, first.Get());
  EXPECT_EQ(FrameProbe::fastParams, first->GetFastParams());
  EXPECT_EQ(FrameProbe::memberData, nullptr);
}

TEST(LatchFrame, UnboundParametersReadTheirDefaultsAndWriteNothing) {
  Latches::LatchFactory<FrameProbe> factory("FrameProbe");
  Util::RefCountPtr<Behaviour> made = factory.CreateBehaviour();
  FrameProbe& probe = static_cast<FrameProbe&>(*made);
  std::vector<Member> none;
  Member current;
  // Not linked to a pool: no member slots, no selection, nothing to trigger, no time.
  probe.ProcessMembers(none, current);
  EXPECT_TRUE(probe.seen.empty());
  EXPECT_EQ(probe.selected, -1);
  EXPECT_EQ(probe.elapsed, 0.0f);
  EXPECT_TRUE(current.IsNull());
}

}  // namespace
