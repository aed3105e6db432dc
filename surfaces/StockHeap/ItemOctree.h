// The octree of the spatial item store: leaves keep their items in the host's list, a leaf
// splits at 8 items down to depth 8, and nodes never merge.
#pragma once
#include <vector>

#include "R3o_Channel.h"
#include "d3dx9math.h"

class ItemOctree;

struct PoolItem {
  D3DXVECTOR3 position{0, 0, 0};
  int index = 0;
  ItemOctree* node = nullptr;  // null while the item is outside the tree
  int listPosition = -1;
  float lastSquaredDistance = 0.0f;
};

class ItemOctree {
 public:
  static constexpr float kRootHalfSize = 102400.0f;
  static constexpr float kMargin = 0.001f;
  static constexpr int kSplitThreshold = 8;
  static constexpr int kMaxDepth = 8;

  // The root: centre at the origin, half size 102400.
  ItemOctree();
  ~ItemOctree();
  ItemOctree(const ItemOctree&) = delete;
  ItemOctree& operator=(const ItemOctree&) = delete;

  // Half size and the bounds that follow from it, with the margin.
  void SetHalfSize(float halfSize);
  // Inserts starting at this node; false, with the item marked outside, when no node up to
  // the root holds its position.
  bool Insert(PoolItem* item);
  // Out of this leaf's list; the later items move forward.
  void Remove(PoolItem* item);
  bool Contains(const D3DXVECTOR3& p) const {
    return !(p.x < _min.x || p.x > _max.x || p.y < _min.y || p.y > _max.y || p.z < _min.z || p.z > _max.z);
  }
  // Every item within the radius in children order, leaves in list order, each hit's squared
  // distance written to it.
  void Query(const D3DXVECTOR3& centre, float reach, float squaredRadius, std::vector<PoolItem*>& found) const;

  ItemOctree* Parent() const { return _parent; }
  bool IsLeaf() const { return _leaf; }
  int Depth() const { return _depth; }
  const D3DXVECTOR3& Centre() const { return _centre; }
  float HalfSize() const { return _halfSize; }
  const D3DXVECTOR3& Minimum() const { return _min; }
  const D3DXVECTOR3& Maximum() const { return _max; }
  const ItemOctree* Child(int k) const { return _children[k]; }
  int ItemCount() const { return _items.GetCount(); }
  PoolItem* Item(int position) const { return static_cast<PoolItem*>(_items.GetAt(position)); }

 private:
  ItemOctree(ItemOctree* parent, const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
  int Octant(const D3DXVECTOR3& p) const;
  void Split();

  D3DXVECTOR3 _centre{0, 0, 0};
  float _halfSize = 0.0f;
  D3DXVECTOR3 _min{0, 0, 0};
  D3DXVECTOR3 _max{0, 0, 0};
  ItemOctree* _parent = nullptr;
  ItemOctree* _children[8] = {};
  bool _leaf = true;
  R3o_List _items;
  int _splitThreshold = kSplitThreshold;
  int _depth = 0;
};
