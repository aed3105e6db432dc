// The collision avoidance's obstacle search on crowds of N members on a seeded, jittered grid,
// every member avoiding all the others:
// (a) one AvoidCapsuleColl call, which takes the gap to every other member, against the same
//     question answered with nanoflann: a k-d tree over the footprint centres, built again for
//     each call, a radius search wide enough for every footprint within the influence range, and
//     the same gap on the candidates. BM_AvoidAllPairs reports "vs_kdtree", its time divided
//     by the tree's (above 1: the tree is faster).
// (b) the footprint gap per pair against Boost.Geometry's segment distance less both radii on
//     the same pairs; BM_GapPerPair reports "vs_boost", Boost's time divided by the gap's.
// The set-up checks that both searches find the same obstacles, and that the two gaps agree.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
// Boost.Geometry still includes a header Boost deprecated; nothing of ours uses it.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <cmath>
#include <map>
#include <memory>
#include <nanoflann.hpp>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "CapsuleQueries.h"
#include "Crowd.h"
#include "CrowdGeometry.h"

namespace {

namespace bg = boost::geometry;

constexpr float kStop = 0.5f, kInfluence = 3.0f, kApproach = 1.5f, kSpacing = 2.0f;

struct CrowdData {
  std::vector<Math::Capsule2D> footprints;
  std::vector<Math::Vec2> centres;
  std::vector<Math::Vec3> wanted;  // a short step ahead of each member
  float reach = 0.0f;              // the tree's search radius
};

Math::Vec2 CentreOf(const Math::Capsule2D& c) {
  const Math::Vec2 a = Latches::Capsule2D::SpinePoint(c, c.xMin), b = Latches::Capsule2D::SpinePoint(c, c.xMax);
  return Math::Vec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

CrowdData MakeCrowd(int n) {
  std::mt19937 random(static_cast<unsigned>(n));
  std::uniform_real_distribution<float> jitter(-0.5f, 0.5f), angle(0.0f, 6.2831853f), size(0.6f, 1.0f);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  CrowdData d;
  float largestHalf = 0.0f, largestRadius = 0.0f;
  for (int i = 0; i < n; ++i) {
    const Math::Vec2 at((static_cast<float>(i % side) + jitter(random)) * kSpacing,
                        (static_cast<float>(i / side) + jitter(random)) * kSpacing);
    const float a = angle(random), width = size(random);
    const Math::Vec2 heading(std::cos(a), std::sin(a));
    Math::Capsule2D c;
    Latches::Capsule2D::SetFromPose(c, at, heading, width, width);
    d.footprints.push_back(c);
    d.centres.push_back(CentreOf(c));
    d.wanted.emplace_back(at.x + heading.x * 0.05f, 0.0f, at.y + heading.y * 0.05f);
    const Math::Vec2 e0 = Latches::Capsule2D::SpinePoint(c, c.xMin), e1 = Latches::Capsule2D::SpinePoint(c, c.xMax);
    largestHalf = std::max(largestHalf, 0.5f * std::hypot(e1.x - e0.x, e1.y - e0.y));
    largestRadius = std::max(largestRadius, c.radius);
  }
  // A gap below the influence range puts the centres closer than this.
  d.reach = kInfluence + 2.0f * (largestHalf + largestRadius);
  return d;
}

const CrowdData& Cached(int n) {
  static std::map<int, CrowdData> cache;
  auto found = cache.find(n);
  if (found == cache.end()) found = cache.emplace(n, MakeCrowd(n)).first;
  return found->second;
}

using Obstacles = std::vector<std::vector<uint32_t>>;

Obstacles AllPairs(const CrowdData& d) {
  Obstacles found(d.footprints.size());
  for (size_t m = 0; m < d.footprints.size(); ++m)
    for (size_t o = 0; o < d.footprints.size(); ++o)
      if (o != m && Latches::Capsule2D::Gap(d.footprints[o], d.footprints[m]).gap < kInfluence)
        found[m].push_back(static_cast<uint32_t>(o));
  return found;
}

struct Centres {
  const std::vector<Math::Vec2>* points;
  size_t kdtree_get_point_count() const { return points->size(); }
  float kdtree_get_pt(size_t i, size_t dim) const { return dim == 0 ? (*points)[i].x : (*points)[i].y; }
  template <class B>
  bool kdtree_get_bbox(B&) const {
    return false;
  }
};
using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Centres>, Centres, 2>;

// The tree's answer to one call; `found` is filled when given.
size_t TreeSearch(const CrowdData& d, Obstacles* found) {
  Centres cloud{&d.centres};
  KdTree tree(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  tree.buildIndex();
  std::vector<std::pair<uint32_t, float>> matches;
  nanoflann::SearchParams params;
  params.sorted = false;
  size_t count = 0;
  if (found) found->assign(d.footprints.size(), {});
  for (size_t m = 0; m < d.footprints.size(); ++m) {
    const float at[2] = {d.centres[m].x, d.centres[m].y};
    tree.radiusSearch(at, d.reach * d.reach, matches, params);
    for (const auto& match : matches) {
      if (match.first == m) continue;
      if (Latches::Capsule2D::Gap(d.footprints[match.first], d.footprints[m]).gap >= kInfluence) continue;
      ++count;
      if (found) (*found)[m].push_back(match.first);
    }
  }
  if (found)
    for (auto& list : *found) std::sort(list.begin(), list.end());
  return count;
}

// The behaviour library as the host loads it, and one pool avoiding itself.
class Avoidance {
 public:
  explicit Avoidance(const CrowdData& d)
      : library(dlopen((std::string(CHANNELS_PLUGIN_FOLDER) + "/ConductLatches.so").c_str(), RTLD_NOW | RTLD_LOCAL)),
        pool(new Crowd::CohortStore(Crowd::ContextManager::GetMainContext())) {
    if (!library) return;
    behaviour = Crowd::ContextManager::CreateBehaviour("AvoidCapsuleColl");
    if (behaviour.IsNull()) return;
    pool->AssimilateIntrinsicPropertiesOfBehaviour(behaviour);
    for (size_t i = 0; i < d.footprints.size(); ++i) pool->CreateMember();
    const float values[] = {kStop, kInfluence, kApproach, 0.0f};
    for (int i = 0; i < 4; ++i) Bind(4 + i, new Crowd::Property(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, Name(4 + i),
                                                                Crowd::SCOPE_0, (void*)&values[i]));
    Crowd::CohortPickProperty* avoid = new Crowd::CohortPickProperty(Util::String("Members to avoid"));
    Crowd::CohortPick* all = pool.get();
    avoid->SetData(&all);
    Bind(3, avoid);
    pool->LinkActiveBehaviour(behaviour);
    footprint = pool->GetPropertyByName("Capsule");
    position = pool->GetPropertyByName("Position");
    for (size_t i = 0; i < d.footprints.size(); ++i) {
      footprint->SetDataToCohortPick(pool.get(), static_cast<int>(i), &d.footprints[i]);
      const float p[3] = {d.wanted[i].x, d.wanted[i].y, d.wanted[i].z};
      position->SetDataToCohortPick(pool.get(), static_cast<int>(i), p);
    }
  }
  ~Avoidance() {
    pool.reset();
    behaviour = Util::RefCountPtr<Crowd::Behaviour>();
    held.clear();
    if (library) dlclose(library);
  }
  bool Ready() const { return library && !behaviour.IsNull(); }
  void Call() { pool->ProcessCohortStore(); }

 private:
  Util::String Name(int i) const { return behaviour->GetParameterInterface()[static_cast<size_t>(i)]->GetName(); }
  void Bind(int i, Crowd::Property* p) {
    held.emplace_back(p);
    behaviour->BindParameterProperty(i, held.back());
  }

  void* library;
  std::unique_ptr<Crowd::CohortStore> pool;
  Util::RefCountPtr<Crowd::Behaviour> behaviour;
  std::vector<Util::RefCountPtr<Crowd::Property>> held;
  Util::RefCountPtr<Crowd::Property> footprint, position;
};

void BM_AvoidAllPairs(benchmark::State& state) {
  const CrowdData& d = Cached(static_cast<int>(state.range(0)));
  Obstacles tree;
  TreeSearch(d, &tree);
  if (tree != AllPairs(d)) {
    state.SkipWithError("the k-d tree and all pairs find different obstacles");
    return;
  }
  Avoidance avoidance(d);
  if (!avoidance.Ready()) {
    state.SkipWithError("ConductLatches.so or its AvoidCapsuleColl is missing");
    return;
  }
  size_t obstacles = 0;
  for (const auto& list : tree) obstacles += list.size();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    avoidance.Call();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["obstacles_per_member"] = static_cast<double>(obstacles) / static_cast<double>(d.footprints.size());
  state.counters["vs_kdtree"] = total / static_cast<double>(state.iterations()) /
                                SecondsPerCall([&] { benchmark::DoNotOptimize(TreeSearch(d, nullptr)); });
}

void BM_KdTreeSearch(benchmark::State& state) {
  const CrowdData& d = Cached(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TreeSearch(d, nullptr));
}

using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Segment = bg::model::segment<Point>;

Segment SpineOf(const Math::Capsule2D& c) {
  const Math::Vec2 a = Latches::Capsule2D::SpinePoint(c, c.xMin), b = Latches::Capsule2D::SpinePoint(c, c.xMax);
  return Segment(Point(a.x, a.y), Point(b.x, b.y));
}

float BoostGap(const Segment& a, const Segment& b, float radii) {
  return static_cast<float>(bg::distance(a, b)) - radii;
}

void BM_GapPerPair(benchmark::State& state) {
  const CrowdData& d = Cached(static_cast<int>(state.range(0)));
  std::vector<Segment> spines;
  for (const Math::Capsule2D& c : d.footprints) spines.push_back(SpineOf(c));
  const size_t n = d.footprints.size();
  // Steep spines hold their points through large intercepts, which costs the gap digits.
  size_t steep = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const Math::Capsule2D &a = d.footprints[i], &b = d.footprints[j];
      if (std::fabs(a.slope) > 10.0f || std::fabs(b.slope) > 10.0f) {
        ++steep;
        continue;
      }
      const float ours = Latches::Capsule2D::Gap(a, b).gap, theirs = BoostGap(spines[i], spines[j], a.radius + b.radius);
      if (std::fabs(ours - theirs) > 1e-3f * (1.0f + std::fabs(theirs))) {
        state.SkipWithError("the footprint gap and Boost.Geometry's segment distance disagree");
        return;
      }
    }
  auto ours = [&] {
    float sum = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) sum += Latches::Capsule2D::Gap(d.footprints[i], d.footprints[j]).gap;
    return sum;
  };
  for (auto _ : state) benchmark::DoNotOptimize(ours());
  const double boost = SecondsPerCall([&] {
    float sum = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        sum += BoostGap(spines[i], spines[j], d.footprints[i].radius + d.footprints[j].radius);
    benchmark::DoNotOptimize(sum);
  });
  state.counters["vs_boost"] = boost / SecondsPerCall([&] { benchmark::DoNotOptimize(ours()); });
  state.counters["steep_pairs_unchecked"] = static_cast<double>(steep);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {64, 256, 1024, 4096}) b->Arg(n);
}

BENCHMARK(BM_AvoidAllPairs)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdTreeSearch)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GapPerPair)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
