// Filling a billboard buffer and the upload that follows, per billboard, as the count grows:
// quads (four corners transformed each) up to 16,383 after Ext_SetSize(1, 16384), point sprites
// up to 1,000,000. No library does this job; the floor is Eigen transforming the same 4·N
// corners with the w division. "vs_eigen" is the quad fill's time over Eigen's.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <memory>
#include <vector>

#include "BenchTiming.h"
#include "D3DDeviceProvider.h"
#include "Daz_SpriteClones.h"
#include "Scene.h"

namespace {

D3DXMATRIX Placement(int i) {
  D3DXMATRIX scale, move, m;
  D3DXMatrixScaling(&scale, 0.5f, 0.5f, 1);
  D3DXMatrixTranslation(&move, float(i % 100), float(i / 100), float(i % 7));
  D3DXMatrixMultiply(&m, &scale, &move);
  return m;
}

double EigenCorners(const std::vector<D3DXMATRIX>& worlds) {
  std::vector<Eigen::Matrix4f> ms;
  for (const D3DXMATRIX& w : worlds) ms.push_back(Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(&w._11));
  const Eigen::Vector4f corners[4] = {{0.5f, 0.5f, 0, 1}, {-0.5f, 0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {-0.5f, -0.5f, 0, 1}};
  std::vector<Eigen::Vector3f> out(4 * ms.size());
  return SecondsPerCall([&] {
    for (size_t i = 0; i < ms.size(); ++i)
      for (int k = 0; k < 4; ++k) {
        const Eigen::RowVector4f p = corners[k].transpose() * ms[i];  // a row vector times the matrix
        out[4 * i + k] = p.head<3>() / p.w();
      }
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_FillQuadsAndUpload(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R3oScene scene;
  AddD3DDeviceProvider(scene);
  Daz_SpriteClones clones;
  clones.Ext_SetSize(1, 16384);
  std::vector<D3DXMATRIX> worlds;
  for (int i = 0; i < n; ++i) worlds.push_back(Placement(i));
  for (auto _ : state) {
    clones.Ext_ResetBuffer(1);
    for (const D3DXMATRIX& w : worlds) clones.Ext_AddBillboard(1, w, 0xFFFFFFFFu);
    clones.CallChannel();  // the upload and the draw call
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_quad"] = benchmark::Counter(double(state.iterations()) * n * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Eigen's corner transforms alone, per quad, and our whole fill and upload over it.
  const double eigen = EigenCorners(worlds) / n;
  state.counters["eigen_ns_per_quad"] = eigen * 1e9;
  state.counters["vs_eigen"] = benchmark::Counter(double(state.iterations()) * n * eigen,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillQuadsAndUpload)->Arg(1000)->Arg(4000)->Arg(16383)->Unit(benchmark::kMicrosecond);

void BM_FillSpritesAndUpload(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R3oScene scene;
  AddD3DDeviceProvider(scene);
  Daz_SpriteClones clones;
  clones.Ext_SetSizePS(1, static_cast<unsigned>(n) + 1);
  for (auto _ : state) {
    clones.Ext_ResetBufferPS(1);
    for (int i = 0; i < n; ++i) clones.Ext_AddBillboardPS(1, D3DXVECTOR3(float(i), 0, 0), 1.0f, 0xFFFFFFFFu);
    clones.CallChannel();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_sprite"] = benchmark::Counter(double(state.iterations()) * n * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillSpritesAndUpload)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
