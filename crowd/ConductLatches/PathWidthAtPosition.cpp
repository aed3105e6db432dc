// "PathWidthAtPosition": the width of a path at each member's position.
#include "Defines/FloatToInt.h"
#include "LatchFrame.h"
#include "PathNodes.h"

using namespace Crowd;

namespace {
constexpr int kOrder = 5;
LATCH_RECORD(position, OWNER_MEMBER, TYPE_VECTOR, "Position", SCOPE_1, Latches::VectorDefault(0.0f, 0.0f, 0.0f));
LATCH_RECORD(nodeIndex, OWNER_MEMBER, TYPE_FLOAT, "NodeIndex", SCOPE_1, &Latches::zeroDefault);
LATCH_RECORD(path, OWNER_BOUND, TYPE_COHORTPICK, "Path", SCOPE_0, nullptr);
LATCH_RECORD(outWidth, OWNER_BOUND, TYPE_FLOAT, "out: Width (Radius)", SCOPE_0, nullptr);
}  // namespace

class PathWidthAtPosition : public Latches::LatchBehaviour<PathWidthAtPosition> {
 public:
  enum { kPosition, kNodeIndex, kPath, kOutWidth };
  static Parameter* const records[4];

  PathWidthAtPosition() : LatchBehaviour("PathWidthAtPosition") {}

  void Compute(std::vector<Member>& members, Member& current);
};

Parameter* const PathWidthAtPosition::records[4] = {&position, &nodeIndex, &path, &outWidth};

LATCH_FACTORY(PathWidthAtPosition)

// ---- The computation ----------------------------------------------------------------------
// For each member, the width that PosInPathSegment gives for its position on the segment from
// node NodeIndex - 1 to node NodeIndex: into the member's data where the output is held per
// member, else into the bound property (which then holds the last member's width).
void PathWidthAtPosition::Compute(std::vector<Member>& members, Member& current) {
  Latches::PathNodes nodes(*this, kPath, Selection(kPath));
  if (!nodes.Usable()) return;
  ForEachMember(members, current, [&] {
    // A member may hold a path of its own, drawn from the same pool.
    nodes.Use(Selection(kPath));
    float index = 0.0f;
    Math::Vec3 p;
    if (!LoadMember(kNodeIndex, index) || !LoadMember(kPosition, p)) return;
    if (!(index >= 0.0f && index < static_cast<float>(nodes.Count()))) return;
    const int i = CoreFramework::FloatToInt(index);
    const int previous = i == 0 ? i : i - 1;
    Math::Vec3 a, b;
    float sa = 0.0f, sb = 0.0f;
    if (!nodes.PositionOf(i, a) || !nodes.SizeOf(i, sa) || !nodes.PositionOf(previous, b) || !nodes.SizeOf(previous, sb))
      return;
    const float width = Latches::PlaceOnSegment(p, a, sa, b, sb).width;
    if (!StoreMember(kOutWidth, width)) Output(kOutWidth, width);
  });
}
