// The spatial item store against nanoflann's KD-tree and Boost.Geometry's R-tree on the same
// random items (uniform and clustered) and radius queries. Each comparison reports the
// counter "vs_store": the other structure's time divided by the store's (above 1: the store
// is faster). Moves: the store's SetItemPosition against the R-tree's remove and insert.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <nanoflann.hpp>
#include <random>
#include <vector>

#include "Daz_StockHeapChannel.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 3, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Point, int>;
using Clock = std::chrono::steady_clock;

// One input set: the items, the query centres and the single radius that all the queries share.
struct Data {
  std::vector<D3DXVECTOR3> items;
  std::vector<D3DXVECTOR3> queries;
  float radius = 0;
};

// Items over ±100000; clustered ones in 100 clusters. The radius gives tens of hits.
Data MakeData(int count, bool clustered) {
  // Each size and layout gets its own repeatable seed: 1000 uniform items use 2000, 1000 clustered
  // ones 2001.
  std::mt19937 random(static_cast<unsigned>(count) * 2u + (clustered ? 1u : 0u));
  std::uniform_real_distribution<float> spread(-100000.0f, 100000.0f);
  std::normal_distribution<float> near(0.0f, 500.0f);
  std::vector<D3DXVECTOR3> centres;
  for (int c = 0; c < 100; ++c) centres.emplace_back(spread(random), spread(random), spread(random));
  Data d;
  // The first two centre the store's root on the origin.
  d.items.emplace_back(-2000.0f, -2000.0f, -2000.0f);
  d.items.emplace_back(2000.0f, 2000.0f, 2000.0f);
  // Keeps a clustered item inside the ±100000 range when its centre lies near the edge and the
  // normal offset would carry it past.
  auto clamp = [](float v) { return std::max(-100000.0f, std::min(100000.0f, v)); };
  for (int i = 2; i < count; ++i) {
    if (clustered) {
      // Items go to the 100 centres in turn, so the clusters are of nearly equal size.
      const D3DXVECTOR3& c = centres[static_cast<size_t>(i) % centres.size()];
      d.items.emplace_back(clamp(c.x + near(random)), clamp(c.y + near(random)), clamp(c.z + near(random)));
    } else {
      d.items.emplace_back(spread(random), spread(random), spread(random));
    }
  }
  // Queries sit on existing items, so clustered data is searched where the items are and not in
  // the empty space between clusters.
  for (int q = 0; q < 256; ++q) d.queries.push_back(d.items[static_cast<size_t>(random()) % d.items.size()]);
  // About 30 hits a query: the radius of a ball holding 30 items at the data's density.
  const double volume = clustered ? 100.0 * std::pow(2.0 * 500.0, 3) : std::pow(200000.0, 3);
  // Solves 4/3·π·r³ = 30·volume/count for r. With 1000 uniform items the volume is 8e15 and r
  // about 38,550; with 1000 clustered ones, each cluster counted as a cube of side 1000, the
  // volume is 1e11 and r about 895.
  d.radius = static_cast<float>(std::cbrt(30.0 * volume / count * 3.0 / (4.0 * M_PI)));
  return d;
}

// Builds each input set on first use and keeps it, so benchmarks with the same arguments work on
// identical items and queries. The returned reference stays valid as more sets are added, because
// map elements do not move.
const Data& Cached(int count, bool clustered) {
  static std::map<std::pair<int, bool>, Data> cache;
  auto key = std::make_pair(count, clustered);
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, MakeData(count, clustered)).first;
  return found->second;
}

// The interface nanoflann reads points through. It holds only a pointer, so the item vector has to
// outlive the tree.
struct Cloud {
  const std::vector<D3DXVECTOR3>* points;
  size_t kdtree_get_point_count() const { return points->size(); }
  float kdtree_get_pt(size_t i, size_t dim) const {
    const D3DXVECTOR3& p = (*points)[i];
    return dim == 0 ? p.x : dim == 1 ? p.y : p.z;
  }
  template <class B>
  bool kdtree_get_bbox(B&) const {
    // False tells nanoflann to compute the bounding box itself from the points.
    return false;
  }
};
using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;

// The baseline for "vs_store": fills a fresh store, then times one pass over the queries, leaving
// the filling out. The hits are added to the caller's count, which is not reset here.
double StoreSeconds(const Data& d, size_t& hits) {
  Daz_StockHeapChannel store;
  for (size_t i = 0; i < d.items.size(); ++i) store.SetItemPosition(static_cast<int>(i), d.items[i]);
  const Clock::time_point start = Clock::now();
  for (const D3DXVECTOR3& q : d.queries) {
    store.QueryItemsInArea(q, d.radius);
    hits += static_cast<size_t>(store.GetNumItemsInQuery());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StoreQuery(benchmark::State& state) {
  const Data& d = Cached(static_cast<int>(state.range(0)), state.range(1) != 0);
  size_t hits = 0;
  Daz_StockHeapChannel store;
  for (size_t i = 0; i < d.items.size(); ++i) store.SetItemPosition(static_cast<int>(i), d.items[i]);
  for (auto _ : state) {
    for (const D3DXVECTOR3& q : d.queries) {
      store.QueryItemsInArea(q, d.radius);
      hits += static_cast<size_t>(store.GetNumItemsInQuery());
    }
  }
  // Each iteration runs the whole query list, so the total is divided by iterations times queries.
  state.counters["hits_per_query"] = static_cast<double>(hits) / (state.iterations() * d.queries.size());
}

void BM_KdTreeQuery(benchmark::State& state) {
  const Data& d = Cached(static_cast<int>(state.range(0)), state.range(1) != 0);
  Cloud cloud{&d.items};
  KdTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  tree.buildIndex();
  std::vector<std::pair<uint32_t, float>> matches;
  nanoflann::SearchParams params;
  params.sorted = true;
  double total = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (const D3DXVECTOR3& q : d.queries) {
      const float point[3] = {q.x, q.y, q.z};
      // The L2 adaptor works in squared distances, so the radius is passed squared.
      benchmark::DoNotOptimize(tree.radiusSearch(point, d.radius * d.radius, matches, params));
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  size_t hits = 0;
  // Both sides are seconds for one pass over all queries: 2 ms a pass here against 1 ms for the
  // store gives 2.
  state.counters["vs_store"] = total / state.iterations() / StoreSeconds(d, hits);
}

void BM_RTreeQuery(benchmark::State& state) {
  const Data& d = Cached(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<Entry> entries;
  for (size_t i = 0; i < d.items.size(); ++i)
    entries.emplace_back(Point(d.items[i].x, d.items[i].y, d.items[i].z), static_cast<int>(i));
  // Building from the whole range bulk-loads the tree instead of inserting entries one by one; a
  // node holds at most 16.
  bgi::rtree<Entry, bgi::rstar<16>> tree(entries.begin(), entries.end());
  std::vector<Entry> found;
  double total = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (const D3DXVECTOR3& q : d.queries) {
      found.clear();
      const float r = d.radius;
      Box box(Point(q.x - r, q.y - r, q.z - r), Point(q.x + r, q.y + r, q.z + r));
      // The box lets the tree skip whole branches, and the distance test then cuts the box down to
      // the ball: an offset of (0.9r, 0.9r, 0) is inside the box, but its squared length 1.62r² is
      // over r².
      tree.query(bgi::within(box) && bgi::satisfies([&](const Entry& e) {
                   const float dx = bg::get<0>(e.first) - q.x, dy = bg::get<1>(e.first) - q.y,
                               dz = bg::get<2>(e.first) - q.z;
                   return dx * dx + dy * dy + dz * dz <= r * r;
                 }),
                 std::back_inserter(found));
      benchmark::DoNotOptimize(found.data());
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  size_t hits = 0;
  state.counters["vs_store"] = total / state.iterations() / StoreSeconds(d, hits);
}

// Every item moved a little, 10000 moves a round.
void BM_StoreMoves(benchmark::State& state) {
  const Data& d = Cached(static_cast<int>(state.range(0)), false);
  Daz_StockHeapChannel store;
  for (size_t i = 0; i < d.items.size(); ++i) store.SetItemPosition(static_cast<int>(i), d.items[i]);
  // A working copy, since the cached set is shared and constant; moves accumulate in it from round
  // to round.
  std::vector<D3DXVECTOR3> at = d.items;
  // BM_RTreeMoves uses the same seed and draws in the same order, index then step, so both
  // structures receive the same sequence of moves.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> step(-50.0f, 50.0f);
  for (auto _ : state) {
    for (int k = 0; k < 10000; ++k) {
      // Skips items 0 and 1, the pair that MakeData placed to centre the root.
      const size_t i = 2 + static_cast<size_t>(random()) % (at.size() - 2);
      at[i].x = std::max(-100000.0f, std::min(100000.0f, at[i].x + step(random)));
      store.SetItemPosition(static_cast<int>(i), at[i]);
    }
  }
}

void BM_RTreeMoves(benchmark::State& state) {
  const Data& d = Cached(static_cast<int>(state.range(0)), false);
  std::vector<Entry> entries;
  for (size_t i = 0; i < d.items.size(); ++i)
    entries.emplace_back(Point(d.items[i].x, d.items[i].y, d.items[i].z), static_cast<int>(i));
  bgi::rtree<Entry, bgi::rstar<16>> tree(entries.begin(), entries.end());
  std::mt19937 random(7);
  std::uniform_real_distribution<float> step(-50.0f, 50.0f);
  for (auto _ : state) {
    for (int k = 0; k < 10000; ++k) {
      const size_t i = 2 + static_cast<size_t>(random()) % (entries.size() - 2);
      // The tree finds an entry by its value, so it has to be removed while entries[i] still holds
      // the old position, and inserted again only after the change.
      tree.remove(entries[i]);
      bg::set<0>(entries[i].first, std::max(-100000.0f, std::min(100000.0f, bg::get<0>(entries[i].first) + step(random))));
      tree.insert(entries[i]);
    }
  }
}

// Eight argument pairs: range(0) is the item count and range(1) is 1 for clustered data.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000, 1000000})
    for (int clustered : {0, 1}) b->Args({n, clustered});
}

BENCHMARK(BM_StoreQuery)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KdTreeQuery)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RTreeQuery)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
// The move benchmarks take only a count, as they run on uniform items alone.
BENCHMARK(BM_StoreMoves)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeMoves)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
