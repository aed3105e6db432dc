// "AvoidCapsuleColl": bends and shortens each member's wanted movement so that it does not
// approach the members to avoid faster than allowed.
#include <cmath>

#include "CapsuleQueries.h"
#include "DebugRender.h"
#include "LatchFrame.h"
#include "PoolValues.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 0;
LATCH_RECORD(capsule, OWNER_MEMBER, TYPE_DATAREFERENCE, "Capsule", SCOPE_1, &Latches::CapsuleCreator());
LATCH_RECORD(position, OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(prevCapsAvoidPos, OWNER_MEMBER, TYPE_VECTOR, "PrevCapsAvoidPos", SCOPE_2,
             Latches::VectorDefault(9999.0f, 9999.0f, 9999.0f));
LATCH_RECORD(membersToAvoid, OWNER_BOUND, TYPE_COHORTPICK, "Members to avoid", SCOPE_0, nullptr);
LATCH_RECORD(stopRange, OWNER_BOUND, TYPE_FLOAT, "Stop Range", SCOPE_0, nullptr);
LATCH_RECORD(influenceRange, OWNER_BOUND, TYPE_FLOAT, "Influence Range", SCOPE_0, nullptr);
LATCH_RECORD(maxApproachSpeed, OWNER_BOUND, TYPE_FLOAT, "Max Approach Speed", SCOPE_0, nullptr);
LATCH_RECORD(avoidLineDist, OWNER_BOUND, TYPE_FLOAT, "AvoidLine Dist (CONST)", SCOPE_0, nullptr);
LATCH_RECORD(timeElapsed, OWNER_GLOBAL, TYPE_FLOAT, "TimeElapsed", SCOPE_1, &Latches::zeroDefault);
}  // namespace

class AvoidCapsuleColl : public Latches::LatchBehaviour<AvoidCapsuleColl> {
 public:
  enum {
    kCapsule,
    kPosition,
    kPrevCapsAvoidPos,
    kMembersToAvoid,
    kStopRange,
    kInfluenceRange,
    kMaxApproachSpeed,
    kAvoidLineDist,
    kTimeElapsed
  };
  static Parameter* const records[9];

  AvoidCapsuleColl() : LatchBehaviour("AvoidCapsuleColl") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const AvoidCapsuleColl::records[9] = {&capsule,          &position,      &prevCapsAvoidPos,
                                                 &membersToAvoid,   &stopRange,     &influenceRange,
                                                 &maxApproachSpeed, &avoidLineDist, &timeElapsed};

LATCH_FACTORY(AvoidCapsuleColl)

// ---- The computation ----------------------------------------------------------------------
namespace {

using Math::Vec2;
using Latches::Line2D;

// The first of equal values is kept, and a NaN bound leaves the value as it is: with Influence
// Range equal to Stop Range, a gap of exactly Stop Range gives 0 / 0 for the allowed approach,
// and the gap bound alone then stops the member.
float Smaller(float a, float b) { return b < a ? b : a; }
float Larger(float a, float b) { return b > a ? b : a; }
float Clamped(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }
float Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
Math::Vec3 Ground(const Vec2& p) { return Math::Vec3(p.x, 0.0f, p.y); }

// The midpoint of the spine: where the footprint says the member stood.
Vec2 Centre(const Math::Capsule2D& c) {
  const Vec2 a = Latches::Capsule2D::SpinePoint(c, c.xMin), b = Latches::Capsule2D::SpinePoint(c, c.xMax);
  return Vec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

const Math::Capsule2D* FootprintOf(const Member& member, int offset) {
  if (member.IsNull()) return nullptr;
  return reinterpret_cast<const Math::Capsule2D*>(static_cast<const unsigned char*>(member.GetData()) + offset);
}

void Arrow(const Vec2& from, const Vec2& along, const Math::Vec3& colour, float alpha) {
  DebugRender::AddArrowDir(Ground(from), Ground(along), 1.0f, 2.0f, 1.0f, colour, alpha, false);
}

// What the avoidance needs of the call and of the member being moved.
struct Ranges {
  float stop, influence, speed, lineDistance, dt;
};

// Bends the movement from c against one obstacle, unless the obstacle is out of reach or the
// movement does not approach it.
void Bend(Vec2& move, const Vec2& c, const Vec2& wanted, const Math::Capsule2D& obstacle,
          const Latches::Capsule2D::GapPair& gap, const Ranges& r, bool draw) {
  const Line2D spine{obstacle.slope, obstacle.intercept};
  bool crossing = false;
  if (Dot(move, move) > gap.gap * gap.gap && Line2D::IsAbove(spine, c) != Line2D::IsAbove(spine, wanted)) {
    const Line2D way = Line2D::FromPoints(c, Vec2(c.x + move.x, c.y + move.y));
    crossing = Latches::Capsule2D::ContainsPoint(obstacle, Line2D::Intersection(way, spine));
  }
  if (gap.gap >= r.influence && !crossing) return;
  const float f = Clamped((gap.gap - r.stop) / (r.influence - r.stop), 0.0f, 1.0f);
  const float allowed = r.dt * r.speed * f;
  Vec2 toward(gap.pointA.x - c.x, gap.pointA.y - c.y);
  if (gap.gap < r.lineDistance) {
    // Close to the spine: straight at it, so that sliding along a long obstacle stays free.
    const Vec2 d = Latches::Capsule2D::AxisDirection(obstacle);
    toward = Line2D::IsAbove(spine, c) ? Vec2(d.y, -d.x) : Vec2(-d.y, d.x);
  }
  if (Dot(toward, move) <= 0.0f) return;
  const Vec2 u = Latches::Normalised(toward), v(u.y, -u.x);
  float approach = Dot(move, u);
  const float side = Dot(move, v);
  approach = Larger(Smaller(Smaller(approach, allowed), gap.gap - r.stop), 0.0f);
  const float limitX = std::fabs(move.x), limitY = std::fabs(move.y);
  move = Vec2(Clamped(approach * u.x + side * v.x, -limitX, limitX),
              Clamped(approach * u.y + side * v.y, -limitY, limitY));
  if (draw) Arrow(c, toward, Math::Vec3(1.0f, 0.0f, 0.0f), 1.0f - allowed / r.speed);
}

}  // namespace

void AvoidCapsuleColl::Compute(std::vector<Member>& members, Member& current) {
  const float stopForAll = ReadFlexibleConstValue(kStopRange);
  const float influenceForAll = ReadFlexibleConstValue(kInfluenceRange);
  const float speedForAll = ReadFlexibleConstValue(kMaxApproachSpeed);
  const float lineDistance = ReadFlexibleConstValue(kAvoidLineDist);
  const Property* footprints = GetPropertyByName(Util::String("Capsule"), kMembersToAvoid);
  // A "Capsule" that holds no footprint per member is no footprint at all.
  if (!Latches::HoldsPerMember(footprints, TYPE_DATAREFERENCE, sizeof(Math::Capsule2D))) return;
  const int footprintOffset = footprints->GetDataOffset();
  const bool draw = GetDebugRenderEnabled();
  ForEachMember(members, current, [&] {
    const Ranges r{PerMember(kStopRange, stopForAll), PerMember(kInfluenceRange, influenceForAll),
                   PerMember(kMaxApproachSpeed, speedForAll), lineDistance, 0.0f};
    const CohortPick* avoid = Selection(kMembersToAvoid);
    // A member's own selection may draw from a pool whose blocks do not hold the footprints
    // where the call found them.
    if (avoid && avoid->GetBasePool() != footprints->GetPool()) return;
    const Math::Capsule2D* own = MemberCapsule(kCapsule);
    Math::Vec3 position;
    if (!own || !LoadMember(kPosition, position)) return;
    const Vec2 c = Centre(*own), wanted(position.x, position.z);
    StoreMember(kPrevCapsAvoidPos, Ground(c));
    Vec2 move(wanted.x - c.x, wanted.y - c.y);
    if (draw) Arrow(c, move, Math::Vec3(0.0f, 1.0f, 0.0f), 1.0f);
    if (avoid) {
      Ranges timed = r;
      for (const Member& o : avoid->GetAllMembers()) {
        if (o == current) continue;
        const Math::Capsule2D* obstacle = FootprintOf(o, footprintOffset);
        if (!obstacle) continue;
        const Latches::Capsule2D::GapPair gap = Latches::Capsule2D::Gap(*obstacle, *own);
        if (draw) DebugRender::AddSphere(Ground(gap.pointA), 1.0f, Math::Vec3(1.0f, 1.0f, 0.0f), 0.7f);
        timed.dt = Global(kTimeElapsed);
        Bend(move, c, wanted, *obstacle, gap, timed, draw);
      }
    }
    if (draw) Arrow(c, move, Math::Vec3(1.0f, 1.0f, 0.0f), 1.0f);
    const Math::Vec3 moved(c.x + move.x, 0.0f, c.y + move.y);
    StoreMember(kPosition, moved);
    StoreMember(kPrevCapsAvoidPos, moved);
  });
}
