// The spatial item store: its edge cases, and every query against brute force over random
// items that move and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Daz_StockHeapChannel.h"

namespace {

using V = D3DXVECTOR3;

std::vector<int> Result(Daz_StockHeapChannel& s) {
  std::vector<int> ids;
  for (int i = 0; i < s.GetNumItemsInQuery(); ++i) ids.push_back(s.GetQueryItem(i));
  return ids;
}

int Depth(const Daz_StockHeapChannel& s, int index) {
  const PoolItem* item = s.Slot(index);
  return item && item->node ? item->node->Depth() : -1;
}

TEST(StockHeap, SlotsGrowToTheIndexAndBadIndicesAreIgnored) {
  Daz_StockHeapChannel s;
  s.SetItemPosition(9, V(1, 2, 3));
  EXPECT_EQ(s.GetFloat(), 10.0f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.Slot(i), nullptr);
  ASSERT_NE(s.Slot(9), nullptr);
  s.SetFloat(3);
  EXPECT_EQ(s.GetFloat(), 10.0f);
  s.SetItemPosition(-1, V(0, 0, 0));
  s.SetItemPosition(Daz_StockHeapChannel::kIndexLimit, V(0, 0, 0));
  s.SetItemPosition(INT32_MIN, V(0, 0, 0));  // what the checked conversion gives for NaN
  EXPECT_EQ(s.GetFloat(), 10.0f);
  s.SetItemPosition(Daz_StockHeapChannel::kIndexLimit - 1, V(1, 2, 3));
  EXPECT_EQ(s.GetFloat(), static_cast<float>(Daz_StockHeapChannel::kIndexLimit));
  EXPECT_TRUE(s.RemoveItem(-5));
  EXPECT_TRUE(s.RemoveItem(3));
  EXPECT_TRUE(s.RemoveItem(1 << 30));
}

TEST(StockHeap, TheRootFollowsItsFirstItemsUntilItSplits) {
  Daz_StockHeapChannel s;
  s.SetItemPosition(0, V(200000, 0, 0));  // outside the first bounds: dropped, the slot stays
  EXPECT_EQ(s.Slot(0), nullptr);
  EXPECT_EQ(s.GetFloat(), 1.0f);
  s.SetItemPosition(1, V(500, 0, 0));
  EXPECT_EQ(s.Root().Centre(), V(500, 0, 0));
  EXPECT_EQ(s.Root().HalfSize(), 102400.0f);
  EXPECT_FLOAT_EQ(s.Root().Maximum().x, 500 + 102400.001f);
  s.SetItemPosition(2, V(1500, 0, 0));
  EXPECT_EQ(s.Root().Centre(), V(1000, 0, 0));
  EXPECT_EQ(s.Root().HalfSize(), 102400.0f);
  s.SetItemPosition(3, V(1000, 5000, 0));
  EXPECT_EQ(s.Root().HalfSize(), 102400.0f);
  s.SetItemPosition(4, V(1000, 90000, 0));
  EXPECT_EQ(s.Root().HalfSize(), 180000.0f);  // 2 x 90000
  EXPECT_TRUE(s.Root().IsLeaf());
  for (int i = 5; i < 8; ++i) s.SetItemPosition(i, V(static_cast<float>(i), 0, 0));
  EXPECT_TRUE(s.Root().IsLeaf());  // seven items
  s.SetItemPosition(8, V(-3, -3, -3));
  ASSERT_FALSE(s.Root().IsLeaf());  // the eighth splits it
  const ItemOctree& root = s.Root();
  const ItemOctree* c7 = root.Child(7);
  EXPECT_EQ(c7->Minimum(), root.Centre());
  EXPECT_EQ(c7->Maximum(), root.Maximum());
  EXPECT_EQ(c7->HalfSize(), (root.Maximum().x - root.Centre().x) * 0.5f);
  EXPECT_EQ(root.Child(0)->Minimum(), root.Minimum());
  EXPECT_EQ(root.Child(0)->Maximum(), root.Centre());
  // A coordinate on the centre goes to the lower half: (1500, 0, 0) has x above the centre
  // (1000, 0, 0) and y, z on it.
  EXPECT_EQ(s.Slot(2)->node, root.Child(1));
  EXPECT_EQ(s.Slot(6)->node, root.Child(0));
}

TEST(StockHeap, EightAtOnePointSplitDownToDepthEightAndStayInOneLeaf) {
  Daz_StockHeapChannel s;
  s.SetItemPosition(0, V(-1000, -1000, -1000));
  s.SetItemPosition(1, V(1000, 1000, 1000));
  for (int i = 2; i < 12; ++i) s.SetItemPosition(i, V(10, 20, 30));
  for (int i = 2; i < 12; ++i) EXPECT_EQ(Depth(s, i), 8) << i;
  EXPECT_EQ(s.Slot(2)->node, s.Slot(11)->node);
  EXPECT_EQ(s.Slot(2)->node->ItemCount(), 10);
  s.QueryItemsInArea(V(10, 20, 30), 0);  // radius 0 finds them, in list order
  EXPECT_EQ(Result(s), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(StockHeap, TiesComeByChildThenListOrderAndResultsOutliveRemovals) {
  Daz_StockHeapChannel s;
  s.SetItemPosition(0, V(-100, -100, -100));
  s.SetItemPosition(1, V(100, 100, 100));
  // Split the root with items around the origin, then four at distance 10 in other octants.
  for (int i = 2; i < 8; ++i) s.SetItemPosition(i, V(50, 50, static_cast<float>(i)));
  ASSERT_FALSE(s.Root().IsLeaf());
  s.SetItemPosition(20, V(10, 0.5f, 0.5f));   // octant 7 of the root (centre 0)
  s.SetItemPosition(21, V(-10, -0.5f, -0.5f));  // octant 0
  s.SetItemPosition(22, V(-0.5f, 10, -0.5f));   // octant 2
  s.QueryItemsInArea(V(0, 0, 0), 10.1f);
  const std::vector<int> found = Result(s);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found, (std::vector<int>{21, 22, 20}));  // equal distances: children 0, 2, 7
  EXPECT_TRUE(s.RemoveItem(21));
  EXPECT_EQ(s.GetQueryItem(0), 21);  // the earlier result stands
  s.QueryItemsInArea(V(0, 0, 0), 10.1f);
  EXPECT_EQ(Result(s), (std::vector<int>{22, 20}));
  EXPECT_EQ(s.GetQueryItem(-1), -1);
  EXPECT_EQ(s.GetQueryItem(2), -1);
  // A negative radius finds what its magnitude does.
  s.QueryItemsInArea(V(0, 0, 0), -10.1f);
  EXPECT_EQ(Result(s), (std::vector<int>{22, 20}));
}

TEST(StockHeap, AMovedItemThatLeftTheTreeIsNeverFoundAgain) {
  Daz_StockHeapChannel s;
  s.SetItemPosition(0, V(0, 0, 0));
  s.SetItemPosition(1, V(10, 0, 0));
  s.SetItemPosition(1, V(300000, 0, 0));  // leaves the root: outside the tree
  EXPECT_EQ(s.Slot(1)->node, nullptr);
  s.SetItemPosition(1, V(5, 0, 0));  // outside stays outside, position not stored
  EXPECT_EQ(s.Slot(1)->position, V(300000, 0, 0));
  s.QueryItemsInArea(V(5, 0, 0), 1e6f);
  EXPECT_EQ(Result(s), std::vector<int>{0});
  EXPECT_EQ(s.Root().ItemCount(), 1);
  EXPECT_TRUE(s.RemoveItem(1));
  EXPECT_EQ(s.Slot(1), nullptr);
  // Within its node's bounds only the position changes.
  s.SetItemPosition(0, V(7, 7, 7));
  EXPECT_EQ(s.Slot(0)->node, &s.Root());
  EXPECT_EQ(s.Slot(0)->position, V(7, 7, 7));
}

struct Live {
  V position;
  bool alive = false;
};

float SquaredDistance(const V& a, const V& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void CheckQuery(Daz_StockHeapChannel& s, const std::vector<Live>& items, const V& q, float r) {
  s.QueryItemsInArea(q, r);
  std::set<int> expected;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].alive && SquaredDistance(items[i].position, q) <= r * r) expected.insert(static_cast<int>(i));
  const std::vector<int> found = Result(s);
  ASSERT_EQ(std::set<int>(found.begin(), found.end()), expected) << "query at " << q.x << " " << q.y << " r " << r;
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 1; i < found.size(); ++i)
    ASSERT_LE(SquaredDistance(items[found[i - 1]].position, q), SquaredDistance(items[found[i]].position, q));
}

TEST(StockHeap, QueriesMatchBruteForceThroughMovesAndRemovals) {
  std::mt19937 random(20261226);
  std::uniform_real_distribution<float> spread(-100000.0f, 100000.0f);
  std::normal_distribution<float> cluster(0.0f, 40.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Daz_StockHeapChannel s;
  std::vector<Live> items(4000);
  auto place = [&](int i, const V& p) {
    s.SetItemPosition(i, p);
    ASSERT_NE(s.Slot(i), nullptr) << i;
    items[i].position = p;
    items[i].alive = true;
  };
  // The first two centre the root on the origin, so that its bounds (half size 102400) hold
  // the whole range; a first item far out would leave the second outside.
  place(0, V(-2000, -2000, -2000));
  place(1, V(2000, 2000, 2000));
  ASSERT_EQ(s.Root().Centre(), V(0, 0, 0));
  std::vector<V> centres;
  for (int c = 0; c < 12; ++c) centres.push_back(V(spread(random), spread(random), spread(random)));
  auto near = [&](const V& c) {
    auto clamp = [](float v) { return std::max(-100000.0f, std::min(100000.0f, v)); };
    return V(clamp(c.x + cluster(random)), clamp(c.y + cluster(random)), clamp(c.z + cluster(random)));
  };
  for (int i = 2; i < 4000; ++i)
    place(i, i % 2 ? near(centres[i % centres.size()]) : V(spread(random), spread(random), spread(random)));
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 100; ++k) {
      const int i = 2 + static_cast<int>(unit(random) * 3997);
      if (unit(random) < 0.2f) {
        s.RemoveItem(i);
        items[i].alive = false;
      } else if (items[i].alive || unit(random) < 0.5f) {
        const V p = unit(random) < 0.5f ? near(centres[i % centres.size()]) : V(spread(random), spread(random), spread(random));
        if (items[i].alive) {
          s.SetItemPosition(i, p);
          items[i].position = p;
        } else {
          place(i, p);
        }
      }
    }
    for (int k = 0; k < 10; ++k) {
      const V q = k % 2 ? near(centres[k % centres.size()]) : V(spread(random), spread(random), spread(random));
      const float r = k % 2 ? 5.0f + unit(random) * 200.0f : unit(random) * 20000.0f;
      CheckQuery(s, items, q, r);
    }
  }
}

}  // namespace
