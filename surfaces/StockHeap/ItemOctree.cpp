/*
 * Sorts items into nested boxes so that a query can skip whole regions. Insert() climbs to a node
 * that holds the position, then descends to a leaf, which splits when full and reinserts its
 * items. An item's node and listPosition must match its place in the leaf's list, since Remove()
 * relies on them. Nodes own their children but not the items.
 */
#include "ItemOctree.h"

#include <cmath>

ItemOctree::ItemOctree() { SetHalfSize(kRootHalfSize); }

ItemOctree::ItemOctree(ItemOctree* parent, const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum)
    : _centre((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f, (minimum.z + maximum.z) * 0.5f),
      _halfSize((maximum.x - minimum.x) * 0.5f),
      _min(minimum),
      _max(maximum),
      _parent(parent),
      _depth(parent->_depth + 1) {}

ItemOctree::~ItemOctree() {
  for (ItemOctree* child : _children) delete child;
}

void ItemOctree::SetHalfSize(float halfSize) {
  _halfSize = halfSize;
  const float reach = halfSize + kMargin;
  _min = D3DXVECTOR3(_centre.x - reach, _centre.y - reach, _centre.z - reach);
  _max = D3DXVECTOR3(_centre.x + reach, _centre.y + reach, _centre.z + reach);
}

int ItemOctree::Octant(const D3DXVECTOR3& p) const {
  // One bit per axis, set only strictly above the centre: with centre (1000, 0, 0), the point
  // (1500, 0, 0) gives octant 1. Split() numbers its children by the same bits.
  return (p.x > _centre.x ? 1 : 0) | (p.y > _centre.y ? 2 : 0) | (p.z > _centre.z ? 4 : 0);
}

bool ItemOctree::Insert(PoolItem* item) {
  ItemOctree* node = this;
  const D3DXVECTOR3& p = item->position;
  while (!node->Contains(p)) {
    if (!node->_parent) {
      item->node = nullptr;
      item->listPosition = -1;
      return false;
    }
    node = node->_parent;
  }
  while (!node->_leaf) node = node->_children[node->Octant(p)];
  if (!node->_parent) {
    // The tree has never split: the root follows its first items.
    const int count = node->_items.GetCount();
    if (count == 0) {
      node->_centre = p;
      node->SetHalfSize(node->_halfSize);
    } else if (count == 1) {
      const D3DXVECTOR3& j = node->Item(0)->position;
      // The centre moves midway between the two items: x of 500 and 1500 gives 1000.
      node->_centre = D3DXVECTOR3(j.x + (p.x - j.x) * 0.5f, j.y + (p.y - j.y) * 0.5f, j.z + (p.z - j.z) * 0.5f);
      node->SetHalfSize(kRootHalfSize);
    } else {
      const float dx = p.x - node->_centre.x, dy = p.y - node->_centre.y, dz = p.z - node->_centre.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The root only grows here: a point 90000 from the centre makes the half size 180000, while
      // one at 5000 asks for 10000 and leaves 102400 alone.
      if (node->_halfSize < 2.0f * d) node->SetHalfSize(2.0f * d);
    }
  }
  node->_items.Add(item);
  item->node = node;
  item->listPosition = node->_items.GetCount() - 1;
  // The depth limit ends the recursion for items at one point, which no split can separate; a leaf
  // at depth 8 just keeps growing.
  if (node->_items.GetCount() >= node->_splitThreshold && node->_depth < kMaxDepth) node->Split();
  return true;
}

void ItemOctree::Split() {
  for (int k = 0; k < 8; ++k) {
    const D3DXVECTOR3 lo((k & 1) ? _centre.x : _min.x, (k & 2) ? _centre.y : _min.y, (k & 4) ? _centre.z : _min.z);
    const D3DXVECTOR3 hi((k & 1) ? _max.x : _centre.x, (k & 2) ? _max.y : _centre.y, (k & 4) ? _max.z : _centre.z);
    _children[k] = new ItemOctree(this, lo, hi);
  }
  // Cleared before the reinserts, so that Insert() descends into the children instead of adding
  // here again. It also fixes the root's bounds, which Insert() adjusts only while the root is a
  // leaf.
  _leaf = false;
  std::vector<PoolItem*> items;
  for (int i = 0; i < _items.GetCount(); ++i) items.push_back(Item(i));
  _items.Clear();
  for (PoolItem* item : items) Insert(item);
}

void ItemOctree::Remove(PoolItem* item) {
  const int position = item->listPosition;
  if (Item(position) != item) return;
  _items.RemoveAt(position);
  // Each later item moved forward by one, so its stored position must follow.
  for (int i = position; i < _items.GetCount(); ++i) Item(i)->listPosition = i;
  item->node = nullptr;
  item->listPosition = -1;
}

void ItemOctree::Query(const D3DXVECTOR3& q, float reach, float squaredRadius, std::vector<PoolItem*>& found) const {
  // A cheap box test first: with half size 100 and reach 10, a query point 115 away on one axis is
  // skipped. One at 105 goes on, and the squared distance decides for each item.
  const float limit = _halfSize + reach;
  if (std::fabs(q.x - _centre.x) > limit || std::fabs(q.y - _centre.y) > limit || std::fabs(q.z - _centre.z) > limit)
    return;
  if (!_leaf) {
    for (const ItemOctree* child : _children) child->Query(q, reach, squaredRadius, found);
    return;
  }
  for (int i = 0; i < _items.GetCount(); ++i) {
    PoolItem* item = Item(i);
    const float dx = item->position.x - q.x, dy = item->position.y - q.y, dz = item->position.z - q.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 <= squaredRadius) {
      item->lastSquaredDistance = d2;
      found.push_back(item);
    }
  }
}
