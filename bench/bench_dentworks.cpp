// One impact of the damage channel (vertex search, dent, hole, write-back) of fixed size on flat
// grids of 10^3 to 10^6 vertices, as a ratio to nanoflann's index build and radius search of the
// same points; the triangle search by scan and by lookup table around 75 listed vertices; the
// vertex search against nanoflann's radius search with and without its index build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <nanoflann.hpp>

#include "BenchTiming.h"
#include "BuiltinChannels.h"
#include "D3DDeviceProvider.h"
#include "Daz_DentWorks.h"
#include "Scene.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Cloud {
  std::vector<D3DXVECTOR3> points;
  size_t kdtree_get_point_count() const { return points.size(); }
  float kdtree_get_pt(size_t i, size_t dim) const { return dim == 0 ? points[i].x : dim == 1 ? points[i].y : points[i].z; }
  // Returning false makes nanoflann work out the bounding box from the points itself.
  template <class Box>
  bool kdtree_get_bbox(Box&) const { return false; }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;

// A grid of side n (n * n vertices, spacing 1) prepared by a damage channel, with an impact of
// value 1 at its centre: radius 2.5, dent radius 3, two hole passes.
struct Impact {
  // Builds the grid, links the channel's 29 children, runs one frame and only then takes the
  // copies that Restore and the tree work from.
  explicit Impact(int n) : side(n) {
    provider = AddD3DDeviceProvider(scene);
    std::string error;
    plugins.Load(DefaultPluginFolder() + "/DentWorks.so", error);
    damage = static_cast<Daz_DentWorks*>(scene.CreateChannel(Daz_DentWorks::TypeGuid()));
    mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
    mesh->SetVertexCount(n * n);
    // Two triangles for each grid cell: side 32 has 31 * 31 = 961 cells and so 5766 indexes.
    mesh->SetIndexCount((n - 1) * (n - 1) * 6);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Vertices are numbered row by row. For side 32, i = j = 16 gives vertex 528, which the n
        // / 2 offset puts at (0, 1, 0).
        const int v = j * n + i;
        mesh->SetVertexPosition(D3DXVECTOR3(float(i - n / 2), 1, float(j - n / 2)), v);
        mesh->SetVertexNormal(D3DXVECTOR3(0, 1, 0), v);
        mesh->SetVertexTUCoord(0, D3DXVECTOR2(0, 0), v);
        mesh->SetVertexColor(0xFFFFFFFFu, v);
      }
    int p = 0;
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        // The cell's corners: for side 32 the first cell has a = 0, b = 1, c = 32, d = 33. Its
        // triangles a-c-d and a-d-b share the diagonal a-d.
        const DWORD a = j * n + i, b = a + 1, c = a + n, d = c + 1;
        for (DWORD index : {a, c, d, a, d, b}) mesh->SetIndex(index, p++);
      }
    mesh->CreateVertexBuffer();
    // Entry i is the value of child i. Entries 0, 1, 2, 27 and 28 only hold the place, because
    // those children are vectors or the mesh.
    const float values[29] = {0, 0, 0, 2, 2, 25e6f, 1, 0, 1, 2, 1, 2.5f, 1.2f, 0.3f, 0, 10,
                              1.2f, 1.2f, 255, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 29; ++i) {
      R3o_Channel* child = nullptr;
      if (i == 2 || i == 28) {
        child = mesh;
      } else if (i == 0 || i == 1 || i == 27) {
        auto* v = static_cast<Daz_VectorChannel*>(scene.CreateChannel(HostTypes::ValueVector));
        // Children 0 and 27 get the point that Search uses as its query, so the channel and the
        // tree look around the same spot.
        v->SetVector(i == 1 ? D3DXVECTOR3(0, -1, 0) : D3DXVECTOR3(0.3f, 1, 0.2f));
        child = v;
      } else {
        auto* f = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
        f->SetFloat(values[i]);
        child = f;
      }
      // Kept by child number, so that Restore can reach children 22 and 23 again.
      links.push_back(child);
      damage->SetChild(child, i);
    }
    scene.Frame({damage});  // prepares
    // Copied after the preparing frame, so Restore returns the mesh to its prepared state and not
    // to the raw grid.
    saved.reset(new Daz_DX8_ObjectDataChannel(*mesh));
    for (int v = 0; v < n * n; ++v) cloud.points.push_back(mesh->GetVertexPosition(v));
  }

  // Undoes an impact so that the next one meets the same mesh. The counts come from the live mesh
  // and must match those of the saved copy. Children 22 and 23 go back to the full vertex and
  // index counts, 1024 and 5766 for side 32; even the 5988006 indexes of side 1000 are exact in a
  // float.
  void Restore() {
    const int vc = mesh->GetVertexCount(), ic = mesh->GetIndexCount();
    std::copy(saved->GetPositions(), saved->GetPositions() + vc, mesh->GetPositions());
    std::copy(saved->GetNormals(), saved->GetNormals() + vc, mesh->GetNormals());
    std::copy(saved->GetColours(), saved->GetColours() + vc, mesh->GetColours());
    std::copy(saved->GetIndices32(), saved->GetIndices32() + ic, mesh->GetIndices32());
    static_cast<Daz_FloatChannel*>(links[22])->SetFloat(float(side * side));
    static_cast<Daz_FloatChannel*>(links[23])->SetFloat(float((side - 1) * (side - 1) * 6));
  }

  // nanoflann: index build and one radius search of the dent radius around the impact point.
  double FlannBuildAndSearch() {
    // The tree is built inside the timed call, so every call pays for the index as well as the
    // search.
    return SecondsPerCall([&] {
      Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
      tree.buildIndex();
      benchmark::DoNotOptimize(Search(tree));
    }, 3, 0.05);
  }
  size_t Search(const Tree& tree) {
    std::vector<std::pair<uint32_t, float>> found;
    const float query[3] = {0.3f, 1, 0.2f};
    // The L2 adaptor measures squared distances, so the radius goes in squared: 9 for a dent
    // radius of 3.
    return tree.radiusSearch(query, 3.0f * 3.0f, found, nanoflann::SearchParams());
  }

  int side;
  // Declared before the scene, which takes its address, so the registry is built first and
  // destroyed last.
  PluginRegistry plugins;
  R3oScene scene{&plugins};
  Daz_DX8_D3DDeviceProvider* provider = nullptr;
  Daz_DentWorks* damage = nullptr;
  Daz_DX8_ObjectDataChannel* mesh = nullptr;
  std::unique_ptr<Daz_DX8_ObjectDataChannel> saved;
  std::vector<R3o_Channel*> links;
  Cloud cloud;
};

// Builds the grid of a side on first use and keeps it for the whole run. All benchmarks of that
// side share one Impact, so what one leaves in the mesh or channel is there for the next.
Impact& At(int side) {
  static std::map<int, std::unique_ptr<Impact>> impacts;
  auto& impact = impacts[side];
  if (!impact) impact.reset(new Impact(side));
  return *impact;
}

void BM_Impact(benchmark::State& state) {
  Impact& impact = At(int(state.range(0)));
  const double flann = impact.FlannBuildAndSearch();
  double total = 0;
  for (auto _ : state) {
    // Copying the mesh back grows with the grid, so it is kept out of the reported time; total
    // covers the frame alone.
    state.PauseTiming();
    impact.Restore();
    state.ResumeTiming();
    const auto start = Clock::now();
    impact.scene.Frame({impact.damage});
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["vertexes"] = double(impact.side) * impact.side;
  state.counters["flann_us"] = flann * 1e6;
  // Below 1, a whole impact takes less time than nanoflann's build and search.
  state.counters["vs_flann"] = total / double(state.iterations()) / flann;
}

// The triangle search for 74 listed vertices (scan) and for 75 (lookup table).
void BM_TriangleSearch(benchmark::State& state) {
  Impact& impact = At(int(state.range(0)));
  impact.Restore();
  impact.scene.Frame({impact.damage});  // sets the channel's counts
  const int listed = int(state.range(1));
  std::vector<int> vertexes;
  // The list starts at the middle row and runs on through consecutive numbers. For side 32, 75
  // vertices are 512 to 586 and reach into two further rows; for side 1000 they stay in one row.
  for (int i = 0; i < listed; ++i) vertexes.push_back((impact.side / 2) * impact.side + i);
  for (auto _ : state) {
    // A new set each time, so filling it is part of the measured cost.
    std::set<int> triangles;
    impact.damage->SearchTrianglesInRange(0, impact.damage->IndexesUsed(), vertexes, triangles);
    benchmark::DoNotOptimize(triangles.size());
  }
  state.counters["vertexes"] = double(impact.side) * impact.side;
}

void BM_VertexSearch(benchmark::State& state) {
  Impact& impact = At(int(state.range(0)));
  Tree tree(3, impact.cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  tree.buildIndex();
  // This tree is built once outside the timing, which leaves the bare search; withBuild adds the
  // index build to the same query.
  const double searchOnly = SecondsPerCall([&] { benchmark::DoNotOptimize(impact.Search(tree)); }, 3, 0.02);
  const double withBuild = impact.FlannBuildAndSearch();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<int> found;
    impact.damage->SearchVertexesInRange(3.0f, found);
    benchmark::DoNotOptimize(found.size());
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double ours = total / double(state.iterations());
  state.counters["vertexes"] = double(impact.side) * impact.side;
  state.counters["vs_flann_search"] = ours / searchOnly;
  state.counters["vs_flann_build_search"] = ours / withBuild;
}

}  // namespace

BENCHMARK(BM_Impact)->Arg(32)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMicrosecond);
// The arguments are the grid side and the number of listed vertices; 74 and 75 lie on either side
// of the switch from scan to table.
BENCHMARK(BM_TriangleSearch)
    ->Args({32, 74})->Args({32, 75})->Args({316, 74})->Args({316, 75})->Args({1000, 74})->Args({1000, 75})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexSearch)->Arg(32)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
