// The spatial item store: items known by a non-negative index and a position, kept in an
// octree, and the items within a distance of a point, nearest first. Its value is the number
// of index slots. Nothing of the store is saved.
#pragma once
#include <vector>

#include "ItemOctree.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_StockHeapChannel : public Daz_FloatChannel {
 public:
  // 31CD7FF5-6684-4D75-9426-635581D8F197
  static GUID TypeGuid() { return {0x31CD7FF5, 0x6684, 0x4D75, {0x94, 0x26, 0x63, 0x55, 0x81, 0xD8, 0xF1, 0x97}}; }
  // Indices from here on are ignored: a float no longer holds every integer past it, and the
  // slots would grow to gigabytes.
  static constexpr int kIndexLimit = 1 << 24;

  struct QueryHit {
    int index;
    float squaredDistance;
  };

  Daz_StockHeapChannel();
  Daz_StockHeapChannel(const Daz_StockHeapChannel&) = delete;
  Daz_StockHeapChannel& operator=(const Daz_StockHeapChannel&) = delete;
  ~Daz_StockHeapChannel() override;

  void CallChannel() override {}
  float GetFloat() override;
  void SetFloat(float) override {}

  void SetItemPosition(int index, const D3DXVECTOR3& position);
  bool RemoveItem(int index);
  // A negative radius finds the items within its magnitude.
  void QueryItemsInArea(const D3DXVECTOR3& centre, float radius);
  int GetQueryItem(int i);
  int GetNumItemsInQuery();

  // What tests look at.
  const ItemOctree& Root() const { return _root; }
  const PoolItem* Slot(int index) const;
  const std::vector<QueryHit>& LastResult() const { return _result; }

 private:
  ItemOctree _root;
  std::vector<PoolItem*> _slots;
  std::vector<QueryHit> _result;
};
