// The triangulation of the current positions against CGAL's Delaunay_triangulation_2 on the
// same points: "insert" registers spaced random currents one by one (each insertion scans
// the triangles and edges in list order), "rebuild" is TriangulateFromCurrents of the same
// currents. "vs_cgal" is our time divided by CGAL's; the linear scans make ours quadratic in
// the number of currents, which the ratios growing with n show.
#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "BenchTiming.h"
#include "CurrentsManager.h"

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef CGAL::Delaunay_triangulation_2<K> Delaunay;

// Points at least 1 m apart in a square big enough for n of them.
std::vector<PelmMathLib::Vec2> Points(int n) {
  std::mt19937 random(4000 + n);
  const float side = 3.0f * std::sqrt(static_cast<float>(n)) + 10.0f;
  std::uniform_real_distribution<float> u(0, side);
  std::vector<PelmMathLib::Vec2> points;
  while (static_cast<int>(points.size()) < n) {
    PelmMathLib::Vec2 p(u(random), u(random));
    bool apart = true;
    for (const auto& q : points) apart &= (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) >= 1.0f;
    if (apart) points.push_back(p);
  }
  return points;
}

double CgalSeconds(const std::vector<PelmMathLib::Vec2>& points) {
  std::vector<K::Point_2> input;
  for (const auto& p : points) input.emplace_back(p.x, p.y);
  return SecondsPerCall([&] {
    Delaunay dt(input.begin(), input.end());
    benchmark::DoNotOptimize(dt.number_of_faces());
  }, 5, 0.02);
}

CurrentsManager* Fresh(const std::vector<PelmMathLib::Vec2>& points) {
  CurrentsManager* manager = CurrentsManager::CreateInst();
  manager->Params().minDistance = 0.5f;
  const float side = 3.0f * std::sqrt(static_cast<float>(points.size())) + 10.0f;
  manager->UpdateCorners(PelmMathLib::Vec2(0, 0), PelmMathLib::Vec2(side, side));
  return manager;
}

void Drop(CurrentsManager* manager) {
  manager->ReleaseInst();
  delete manager;
}

void BM_Insert(benchmark::State& state) {
  const std::vector<PelmMathLib::Vec2> points = Points(static_cast<int>(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CurrentsManager* manager = Fresh(points);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& p : points) Current::Spawn(p);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    Drop(manager);
    state.ResumeTiming();
  }
  state.counters["vs_cgal"] = seconds / static_cast<double>(state.iterations()) / CgalSeconds(points);
}

void BM_Rebuild(benchmark::State& state) {
  const std::vector<PelmMathLib::Vec2> points = Points(static_cast<int>(state.range(0)));
  CurrentsManager* manager = Fresh(points);
  for (const auto& p : points) Current::Spawn(p);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    manager->TriangulateFromCurrents();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Drop(manager);
  state.counters["vs_cgal"] = seconds / static_cast<double>(state.iterations()) / CgalSeconds(points);
}

}  // namespace

BENCHMARK(BM_Insert)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
