// The engine's own behaviours: "RingFormation" builds a pool of members on a ring, each with its
// goal on the opposite side (turned further round by "Turn" radians); "WalkToGoal" walks each
// member straight to its goal; "CrowdCensus" is a probe that follows the pool's spacing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "Crowd.h"
#include "Defines/FloatToInt.h"

namespace {

using Crowd::Member;
using Crowd::Parameter;

// Gives the address of the member's own value for a parameter, or null when the member is null,
// the parameter is not held per member, or it has no offset into the member's data. Store, Load
// and the walker's speed lookup rely on that null.
float* At(const Member& member, const Crowd::Basic_Parameter& p) {
  if (member.IsNull() || p.perMember != 1 || p.dataOffset < 0) return nullptr;
  return reinterpret_cast<float*>(static_cast<unsigned char*>(member.GetData()) + p.dataOffset);
}

// Without a slot for the parameter the write is dropped silently.
void Store(const Member& member, const Crowd::Basic_Parameter& p, const Math::Vec3& v) {
  if (float* slot = At(member, p)) {
    slot[0] = v.x;
    slot[1] = v.y;
    slot[2] = v.z;
  }
}

// A parameter without a slot reads as the zero vector, so callers can't tell it from a stored
// zero.
Math::Vec3 Load(const Member& member, const Crowd::Basic_Parameter& p) {
  const float* slot = At(member, p);
  return slot ? Math::Vec3(slot[0], slot[1], slot[2]) : Math::Vec3(0.0f, 0.0f, 0.0f);
}

// Declares its records in order; adding the last first leaves the interface in that order.
template <size_t N>
void DeclareInterface(Crowd::Behaviour& behaviour, Parameter* (&records)[N]) {
  // Clearing first keeps a repeated call from adding the same records twice.
  behaviour.ClearParameterInterface();
  // The test runs before the decrement, so the unsigned index goes from N - 1 down to 0 and stops
  // without wrapping.
  for (size_t i = N; i-- > 0;) behaviour.AddParameterToInterfaceFront(*records[i]);
}

const float kZero[3] = {0.0f, 0.0f, 0.0f};
const float kForward[3] = {0.0f, 0.0f, 1.0f};
const float kCount = 24.0f, kRadius = 10.0f, kSpeed = 1.0f;

// ---- RingFormation ------------------------------------------------------------------------
Parameter ringPosition(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Position", Crowd::SCOPE_1, (void*)kZero);
Parameter ringGoal(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Goal", Crowd::SCOPE_1, (void*)kZero);
Parameter ringCount(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "Count", Crowd::SCOPE_0, (void*)&kCount);
Parameter ringRadius(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "Radius", Crowd::SCOPE_0, (void*)&kRadius);
Parameter ringCentre(Crowd::OWNER_BOUND, Crowd::TYPE_VECTOR, "Centre", Crowd::SCOPE_0, (void*)kZero);
Parameter ringTurn(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "Turn", Crowd::SCOPE_0, (void*)kZero);

class RingFormation : public Crowd::Behaviour {
 public:
  // More would be a mistaken count, not a crowd.
  static constexpr int kMaxMembers = 100000;

  void CreateParameterInterface() override {
    // The position in this list is the index ProcessMembers uses: 0 and 1 for the member slots, 2
    // to 5 for the values it reads. Reordering means changing both.
    Parameter* records[] = {&ringPosition, &ringGoal, &ringCount, &ringRadius, &ringCentre, &ringTurn};
    DeclareInterface(*this, records);
  }

  // Ignores the members passed in and creates new ones in the pool. Each call adds another full
  // ring, as nothing here removes earlier members.
  void ProcessMembers(std::vector<Member>&, Member& current) override {
    Crowd::CohortStore* pool = GetPool();
    if (!pool) return;
    for (Parameter* p : GetParameterInterface())
      if (p->GetOwner() == Crowd::OWNER_MEMBER) pool->CreateMemberPropertyFromParameter(*p, 0);
    // Comes after the loop that creates the member properties, so that Position and Goal exist in
    // the pool when the parameters are bound to it, and before the reads by index below.
    BindParameters(pool);
    int count = CoreFramework::FloatToInt(ReadFlexibleConstValue(2));
    if (count < 0) count = 0;
    if (count > kMaxMembers) count = kMaxMembers;
    float radius = ReadFlexibleConstValue(3);
    Math::Vec3 centre = ReadFlexibleConstVec3(4);
    // Added to the half circle between start and goal. With radius 10 and turn 0.8, a member at
    // angle 0 starts at (10, 0, 0) and has its goal at angle 3.94, about (-6.97, 0, -7.17) from
    // the centre.
    const float turn = ReadFlexibleConstValue(5);
    // Seeded: the same ring every run, but not perfectly symmetric, so that avoidance has
    // something to break ties with.
    std::minstd_rand jitter(20261226u);
    // In units of the spacing: with 24 members, 15 degrees apart, each shifts by up to 3.75
    // degrees, so neighbours stay between 7.5 and 22.5 degrees apart and never swap places.
    std::uniform_real_distribution<float> offset(-0.25f, 0.25f);
    // The zero case avoids a division by zero; the loop then makes no members.
    const float spacing = count ? Math::TwoPi / static_cast<float>(count) : 0.0f;
    for (int i = 0; i < count; ++i) {
      float angle = spacing * (static_cast<float>(i) + offset(jitter));
      Math::Vec3 out(radius * Math::Cos(angle), 0.0f, radius * Math::Sin(angle));
      // Without a turn the goal is the exact mirror point.
      Math::Vec3 across = turn == 0.0f ? -out
                                       : Math::Vec3(radius * Math::Cos(angle + 0.5f * Math::TwoPi + turn), 0.0f,
                                                    radius * Math::Sin(angle + 0.5f * Math::TwoPi + turn));
      current = pool->CreateMember();
      // Fetched again after each CreateMember instead of being held across it, so the offsets used
      // are those current for the new member.
      Crowd::Basic_Parameter* fast = GetFastParams();
      Store(current, fast[0], centre + out);
      Store(current, fast[1], centre + across);
    }
    // Leaves the caller's current member null instead of referring to the last one created.
    current = Member();
  }
};

// ---- WalkToGoal ---------------------------------------------------------------------------
Parameter walkPosition(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Position", Crowd::SCOPE_1, (void*)kZero);
Parameter walkVelocity(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Velocity", Crowd::SCOPE_1, (void*)kZero);
Parameter walkDirection(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Direction", Crowd::SCOPE_1, (void*)kForward);
Parameter walkGoal(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Goal", Crowd::SCOPE_1, (void*)kZero);
Parameter walkSpeed(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "Speed", Crowd::SCOPE_0, (void*)&kSpeed);
Parameter walkTime(Crowd::OWNER_GLOBAL, Crowd::TYPE_FLOAT, "TimeElapsed", Crowd::SCOPE_1, (void*)kZero);

class WalkToGoal : public Crowd::Behaviour {
 public:
  void CreateParameterInterface() override {
    // ProcessMembers addresses these by position: 0 to 3 are the vectors, 4 the speed and 5 the
    // time step.
    Parameter* records[] = {&walkPosition, &walkVelocity, &walkDirection, &walkGoal, &walkSpeed, &walkTime};
    DeclareInterface(*this, records);
  }

  // Moves each member one time step along the straight line to its goal, then stores its velocity.
  // Members don't affect one another here.
  void ProcessMembers(std::vector<Member>& members, Member& current) override {
    Crowd::Basic_Parameter* fast = GetFastParams();
    if (!fast) return;
    const float speedForAll = ReadFlexibleConstValue(4);
    const float dt = ReadLiveValue(5);
    for (Member& member : members) {
      current = member;
      float speed = speedForAll;
      // A speed stored per member takes precedence; otherwise At gives null and the shared value
      // stands.
      if (const float* own = At(member, fast[4])) speed = *own;
      Math::Vec3 position = Load(member, fast[0]), goal = Load(member, fast[3]);
      Math::Vec3 toGoal = goal - position;
      float distance = Math::Sqrt(toGoal.x * toGoal.x + toGoal.y * toGoal.y + toGoal.z * toGoal.z);
      Math::Vec3 velocity(0.0f, 0.0f, 0.0f);
      // A member exactly on its goal has no direction to walk in, and dividing by the distance
      // would fail. It keeps its position and direction, and its velocity becomes zero.
      if (distance > 0.0f) {
        Math::Vec3 unit(toGoal.x / distance, toGoal.y / distance, toGoal.z / distance);
        velocity = unit * speed;
        Math::Vec3 step = velocity * dt;
        float stepLength = Math::Sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
        // A step that would reach or pass the goal lands exactly on it, so the member doesn't
        // swing back and forth. At speed 3 and 1/60 s a step is 0.05, so with 0.03 left the member
        // is placed on the goal. A negative speed walks away from the goal and never snaps.
        position = speed > 0.0f && stepLength >= distance ? goal : position + step;
        // Speed zero keeps the old direction; a negative speed turns the member to face the way it
        // really moves.
        if (speed != 0.0f) Store(member, fast[2], speed > 0.0f ? unit : -unit);
        Store(member, fast[0], position);
      }
      // Outside the distance test, so that an arrived member's last velocity is overwritten with
      // zero. The step that lands on the goal still stores the full speed, and the next one clears
      // it.
      Store(member, fast[1], velocity);
    }
    current = Member();
  }
};

// ---- CrowdCensus --------------------------------------------------------------------------
// Writes "members N frames F at goals G closest D" into "Census" on each call: the pool's size,
// the calls so far, the members within kReach of their goals, and the smallest distance between
// two members' positions over all calls (in the ground plane; -1 before two members were seen).
Parameter censusPosition(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Position", Crowd::SCOPE_1, (void*)kZero);
Parameter censusGoal(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Goal", Crowd::SCOPE_1, (void*)kZero);
Parameter censusText(Crowd::OWNER_BOUND, Crowd::TYPE_TEXT, "Census", Crowd::SCOPE_0, nullptr);

class CrowdCensus : public Crowd::Behaviour {
 public:
  // Inclusive, and measured in all three dimensions, unlike the spacing, which leaves out height.
  static constexpr float kReach = 0.05f;

  void CreateParameterInterface() override {
    Parameter* records[] = {&censusPosition, &censusGoal, &censusText};
    DeclareInterface(*this, records);
  }

  void ProcessMembers(std::vector<Member>& members, Member& current) override {
    Crowd::Basic_Parameter* fast = GetFastParams();
    if (!fast) return;
    ++frames;
    int atGoals = 0;
    std::vector<Math::Vec3> positions;
    positions.reserve(members.size());
    for (Member& member : members) {
      current = member;
      Math::Vec3 p = Load(member, fast[0]), g = Load(member, fast[1]);
      if ((p - g).Length() <= kReach) ++atGoals;
      positions.push_back(p);
    }
    current = Member();
    // Starting j after i compares each pair once, 276 pairs for 24 members; the work grows with
    // the square of the crowd.
    for (size_t i = 0; i < positions.size(); ++i)
      for (size_t j = i + 1; j < positions.size(); ++j) {
        const float dx = positions[i].x - positions[j].x, dz = positions[i].z - positions[j].z;
        const float d = Math::Sqrt(dx * dx + dz * dz);
        // A negative value means no pair has been measured yet. Positions are sampled once a call,
        // so a closer pass between two calls is not seen.
        if (closest < 0.0f || d < closest) closest = d;
      }
    char text[160];
    std::snprintf(text, sizeof(text), "members %zu frames %ld at goals %d closest %.4f", members.size(), frames,
                  atGoals, static_cast<double>(closest));
    // Without a property bound to the text the line is dropped, but the frame count and closest
    // distance have already advanced.
    if (Crowd::Property* out = fast[2].property) {
      Util::String value(text);
      out->SetData(&value);
    }
  }

 private:
  // Both values live as long as the behaviour object and are not reset between calls, so each
  // census instance keeps its own history.
  long frames = 0;
  float closest = -1.0f;
};

// Registers itself under a name on construction, which lets the context manager build a B from
// that name alone.
template <class B>
class Factory : public Crowd::BehaviourFactory {
 public:
  explicit Factory(const char* name) {
    behaviourName = name;
    Crowd::ContextManager::RegisterBehaviour(this);
    Init();
  }
  Util::RefCountPtr<Crowd::Behaviour> CreateBehaviour() override {
    // The name and interface are set before Initialize runs, and the new object is then handed to
    // the counted pointer that is returned.
    B* behaviour = new B;
    behaviour->SetBehaviourName(behaviourName);
    behaviour->CreateParameterInterface();
    behaviour->Initialize();
    return Util::RefCountPtr<Crowd::Behaviour>(behaviour);
  }
};

// Constructing these objects as the library loads is what registers the behaviours. They stay
// below the Parameter objects because statics in one file are initialised in order, and the
// behaviours they build refer to those parameters.
Factory<RingFormation> ringFactory("RingFormation");
Factory<WalkToGoal> walkFactory("WalkToGoal");
Factory<CrowdCensus> censusFactory("CrowdCensus");

}  // namespace
