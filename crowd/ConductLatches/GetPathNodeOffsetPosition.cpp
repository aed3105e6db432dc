// "GetPathNodeOffsetPosition": the position at an offset from a node of a path.
#include "Defines/FloatToInt.h"
#include "LatchFrame.h"
#include "PathNodes.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 3;
LATCH_RECORD(path, OWNER_BOUND, TYPE_COHORTPICK, "Path", SCOPE_0, nullptr);
LATCH_RECORD(nodeIndex, OWNER_BOUND, TYPE_FLOAT, "NodeIndex", SCOPE_0, nullptr);
LATCH_RECORD(offset, OWNER_BOUND, TYPE_FLOAT, "Offset", SCOPE_0, nullptr);
LATCH_RECORD(outPos, OWNER_BOUND, TYPE_VECTOR, "out: Pos", SCOPE_0, nullptr);
}  // namespace

class GetPathNodeOffsetPosition : public Latches::LatchBehaviour<GetPathNodeOffsetPosition> {
 public:
  enum { kPath, kNodeIndex, kOffset, kOutPos };
  static Parameter* const records[4];

  GetPathNodeOffsetPosition() : LatchBehaviour("GetPathNodeOffsetPosition") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const GetPathNodeOffsetPosition::records[4] = {&path, &nodeIndex, &offset, &outPos};

LATCH_FACTORY(GetPathNodeOffsetPosition)

// ---- The computation ----------------------------------------------------------------------
void GetPathNodeOffsetPosition::Compute(std::vector<Member>&, Member&) {
  // No member is current here, so Selection takes the path from the bound property.
  const Latches::PathNodes nodes(*this, kPath, Selection(kPath));
  // This also demands a "Size" property on the nodes, although only positions are read below.
  if (!nodes.Usable()) return;
  const float index = ReadLiveValue(kNodeIndex), offset = ReadLiveValue(kOffset);
  const int n = nodes.Count();
  if (n < 2) return;
  // Not-a-number and indices out of range give INT_MIN.
  const int i = CoreFramework::FloatToInt(index);
  if (i < 0 || i >= n) return;
  // An end node stands in for its missing neighbour, which makes that side's difference zero for
  // the tests below.
  const int previous = i == 0 ? i : i - 1, next = i == n - 1 ? n - 1 : i + 1;
  Math::Vec3 q0, q1, q2;
  if (!nodes.PositionOf(previous, q0) || !nodes.PositionOf(i, q1) || !nodes.PositionOf(next, q2)) return;
  const Math::Vec2 p0(q0.x, q0.z), p1(q1.x, q1.z), p2(q2.x, q2.z);
  Math::Vec2 d1(p1.x - p0.x, p1.y - p0.y), d2(p2.x - p1.x, p2.y - p1.y);
  // At the ends, and beside a repeated node, the one segment there is used alone.
  if (d1.x == 0.0f && d1.y == 0.0f) d1 = d2;
  // If all three positions coincide, both directions stay zero and the result is the node's own
  // ground position.
  if (d2.x == 0.0f && d2.y == 0.0f) d2 = d1;
  // Turns each direction a quarter turn: (0, 1) becomes (1, 0), so on a path towards +z a positive
  // offset goes towards +x.
  const Math::Vec2 e1 = Latches::Normalised(Math::Vec2(d1.y, -d1.x)), e2 = Latches::Normalised(Math::Vec2(d2.y, -d2.x));
  // The offset runs along the bisector, not square to each segment. A turn from (0, 1) to (1, 0)
  // gives about (0.71, -0.71), so offset 2 lies only 1.41 from each segment's line. A path that
  // doubles straight back cancels to zero and ignores the offset.
  const Math::Vec2 b = Latches::Normalised(Math::Vec2((e1.x + e2.x) * 0.5f, (e1.y + e2.y) * 0.5f));
  Output(kOutPos, Math::Vec3(p1.x + b.x * offset, 0.0f, p1.y + b.y * offset));
}
