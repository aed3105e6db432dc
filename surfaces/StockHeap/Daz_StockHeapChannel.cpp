/*
 * Maps indices to items and answers distance queries over them. The slot vector owns the items,
 * while the octree refers to them and each item points back to its leaf. A query copies its hits
 * into a result list that stays until the next query.
 */
#include "Daz_StockHeapChannel.h"

#include <algorithm>
#include <cmath>

Daz_StockHeapChannel::Daz_StockHeapChannel() {
  SetChannelName("StockHeap");
  SetChildCreationCount(0);
}

Daz_StockHeapChannel::~Daz_StockHeapChannel() {
  for (PoolItem* item : _slots) delete item;
}

float Daz_StockHeapChannel::GetFloat() { return static_cast<float>(_slots.size()); }

const PoolItem* Daz_StockHeapChannel::Slot(int index) const {
  return index >= 0 && static_cast<size_t>(index) < _slots.size() ? _slots[static_cast<size_t>(index)] : nullptr;
}

void Daz_StockHeapChannel::SetItemPosition(int index, const D3DXVECTOR3& position) {
  if (index < 0 || index >= kIndexLimit) return;
  // Growth comes before the insert, so a refused item still leaves its slot: index 9 in an empty
  // store gives 10 slots.
  if (static_cast<size_t>(index) >= _slots.size()) _slots.resize(static_cast<size_t>(index) + 1, nullptr);
  PoolItem*& slot = _slots[static_cast<size_t>(index)];
  if (!slot) {
    auto* item = new PoolItem;
    item->position = position;
    item->index = index;
    if (_root.Insert(item))
      slot = item;
    else
      delete item;
    return;
  }
  PoolItem* item = slot;
  ItemOctree* node = item->node;
  if (!node) return;  // outside the tree: stays where it is
  item->position = position;
  if (node->Contains(position)) return;
  node->Remove(item);
  // The parent's Insert() climbs until a node holds the new position. If even the root does not,
  // or the leaf was the root itself, the item keeps its slot with a null node.
  if (node->Parent()) node->Parent()->Insert(item);
}

bool Daz_StockHeapChannel::RemoveItem(int index) {
  if (index < 0 || static_cast<size_t>(index) >= _slots.size() || !_slots[static_cast<size_t>(index)]) return true;
  PoolItem* item = _slots[static_cast<size_t>(index)];
  // Unlink before deleting, or the leaf would keep a dangling pointer. The slot itself remains, so
  // GetFloat() does not drop.
  if (item->node) item->node->Remove(item);
  delete item;
  _slots[static_cast<size_t>(index)] = nullptr;
  return true;
}

void Daz_StockHeapChannel::QueryItemsInArea(const D3DXVECTOR3& centre, float radius) {
  std::vector<PoolItem*> found;
  _root.Query(centre, std::fabs(radius), radius * radius, found);
  _result.clear();
  _result.reserve(found.size());
  // Index and distance are copied, so the result survives a later RemoveItem().
  for (PoolItem* item : found) _result.push_back({item->index, item->lastSquaredDistance});
  std::stable_sort(_result.begin(), _result.end(),
                   [](const QueryHit& a, const QueryHit& b) { return a.squaredDistance < b.squaredDistance; });
}

int Daz_StockHeapChannel::GetQueryItem(int i) {
  return i >= 0 && static_cast<size_t>(i) < _result.size() ? _result[static_cast<size_t>(i)].index : -1;
}

int Daz_StockHeapChannel::GetNumItemsInQuery() { return static_cast<int>(_result.size()); }

CHANNEL_PLUGIN_ENTRY(Daz_StockHeapChannel, "StockHeap", Daz_StockHeapChannel::TypeGuid(), HostTypes::Value)
