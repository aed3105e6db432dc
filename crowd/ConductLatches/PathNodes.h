// A path as the path behaviours see it: the members of a selection in order, each node's
// "Position" and "Size" (the path's half width there) read from the node's data block.
#pragma once
#include <cstring>

#include "CapsuleQueries.h"
#include "Crowd.h"
#include "MathCore.h"
#include "PoolValues.h"

namespace Latches {

class PathNodes {
 public:
  // The node properties are looked up in the pool of the selection parameter; a pool without
  // either, or with one of another type, leaves the path unusable.
  PathNodes(const Crowd::Behaviour& behaviour, int selectionIndex, const Crowd::CohortPick* nodes)
      : nodes(nodes),
        position(behaviour.GetPropertyByName(Util::String("Position"), selectionIndex)),
        size(behaviour.GetPropertyByName(Util::String("Size"), selectionIndex)) {}

  bool Usable() const {
    return HoldsPerMember(position, Crowd::TYPE_VECTOR, 3 * sizeof(float)) &&
           HoldsPerMember(size, Crowd::TYPE_FLOAT, sizeof(float));
  }
  // Another selection of nodes (a member's own path).
  void Use(const Crowd::CohortPick* selection) { nodes = selection; }
  // An empty selection (or none) has no nodes, and neither has one drawn from another pool than
  // the one whose node properties were found.
  int Count() const { return FromThePool() ? nodes->GetNumMembers() : 0; }

  bool PositionOf(int i, Math::Vec3& p) const { return Read(i, position, &p.x, 3); }
  bool SizeOf(int i, float& s) const { return Read(i, size, &s, 1); }

 private:
  bool FromThePool() const { return nodes && position && nodes->GetBasePool() == position->GetPool(); }
  bool Read(int i, const Crowd::Property* property, float* to, size_t n) const {
    if (!FromThePool() || !property || property->GetDataOffset() < 0) return false;
    Crowd::Member node = nodes->GetMemberByIndex(i);
    if (node.IsNull()) return false;
    std::memcpy(to, static_cast<const unsigned char*>(node.GetData()) + property->GetDataOffset(), n * sizeof(float));
    return true;
  }

  const Crowd::CohortPick* nodes;
  const Crowd::Property* position;
  const Crowd::Property* size;
};

// Where p lies on the segment from node b (size sb) to node a (size sa): along it from b, the
// width interpolated there (clamped to the segment), and across it, positive on the side of
// (-u.z, 0, u.x) for the unit direction u.
struct SegmentPlace {
  float longitudinal, width, horizontal;
};

inline SegmentPlace PlaceOnSegment(const Math::Vec3& p, const Math::Vec3& a, float sa, const Math::Vec3& b, float sb) {
  const Math::Vec3 v(p.x - b.x, p.y - b.y, p.z - b.z), s(a.x - b.x, a.y - b.y, a.z - b.z);
  const float len = Math::Sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  const Math::Vec3 u = len > 0.0f ? Math::Vec3(s.x / len, s.y / len, s.z / len) : s;
  SegmentPlace place;
  place.longitudinal = Math::Vec3::Dot(u, v);
  float t = len == 0.0f ? 0.0f : place.longitudinal / len;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  place.width = sb + (sa - sb) * t;
  place.horizontal = Math::Vec3::Dot(Normalised(Math::Vec3(-u.z, 0.0f, u.x)), v);
  return place;
}

}  // namespace Latches
