// How the fire data model's cost grows: one time step of solid cube models of 8^3 to 48^3
// spheres (the time per sphere should stay flat), and the exchange between two overlapping
// models. No library computes this model, so there is no peer to compare with.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "D3DDeviceProvider.h"
#include "Daz_BlazeModel.h"
#include "DeviceChannels.h"
#include "Scene.h"

namespace {

// n flat layers n - 1 wide, one unit apart: every grid point of the cube touches a layer.
void FillLayers(Daz_DX8_ObjectDataChannel& mesh, int n) {
  // Layers span 0 to n - 1 on every axis: for n = 8 the corners lie at 0 and 7 and the eight
  // layers at y = 0 to 7.
  const float w = static_cast<float>(n - 1);
  mesh.SetPolygonType(D3DPT_TRIANGLELIST);
  // The mesh has no index list, so both triangles of a layer store all their corners: six vertices
  // a layer, 48 for n = 8.
  mesh.SetVertexCount(6 * n);
  int v = 0;
  for (int layer = 0; layer < n; ++layer) {
    const float y = static_cast<float>(layer);
    const D3DXVECTOR3 corners[6] = {{0, y, 0}, {0, y, w}, {w, y, w}, {0, y, 0}, {w, y, w}, {w, y, 0}};
    for (const D3DXVECTOR3& c : corners) mesh.SetVertexPosition(c, v++);
  }
  mesh.SetTimeStamp();
}

SUBSTANCEPARAMS Wood() {
  SUBSTANCEPARAMS s;
  std::strcpy(s.name, "wood");
  // Build's two starting temperatures are chosen against these limits: 200 lies below ignition,
  // 700 between combustion and the maximum.
  s.ignitionTemperature = 300;
  s.combustionTemperature = 600;
  s.maxTemperature = 1000;
  s.flammable = 1;
  s.fuel = 4;
  s.fuelUsagePerSec = 0.01f;
  s.oxygenUsagePerSec = 0.01f;
  s.heatResistance = 1;
  s.coolResistance = 1;
  s.flameTemperature = 800;
  s.suffocationFactor = 0.5f;
  s.soak = 2;
  s.soakingFactor = 1;
  s.soakConduction = 0.1f;
  return s;
}

struct Cube {
  R3oScene scene;
  Daz_DX8_ObjectDataChannel* mesh;
  Daz_DX8_CollisionObject* collision;
  // Build passes the address of this member to the model, so a Cube is declared before the models
  // built from it and is destroyed after them.
  SUBSTANCEPARAMS wood = Wood();
  explicit Cube(int n) {
    AddD3DDeviceProvider(scene);
    mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
    collision = static_cast<Daz_DX8_CollisionObject*>(scene.CreateChannel(HostTypes::CollisionObject));
    collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink);
    FillLayers(*mesh, n);
  }
  void Build(Daz_BlazeModel& model, const D3DXMATRIX& matrix) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The model is created under the identity and only then given its matrix, so all models of one
    // Cube start from the same unshifted mesh.
    model.Ext_ModelCreate(collision, identity, mesh, 0.5f, 0, 0, &wood, D3DXVECTOR3(0, 0, 0), 0, 1000);
    model.AtParams()->matrix = matrix;
    // Every other sphere burning, the rest warm.
    for (unsigned i = 0; i < model.GetSpheres(); ++i) {
      const eHEATSPHERESTATE state = i % 2 ? HEATSPHERE_ONFIRE : HEATSPHERE_NEUTRAL;
      const float temperature = i % 2 ? 700.0f : 200.0f;
      model.Ext_SphereSetState(i, &state, nullptr, &temperature, nullptr);
    }
  }
};

void BM_ModelUpdate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Cube cube(n);
  Daz_BlazeModel model;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  cube.Build(model, identity);
  ROOMPARAMS room;
  room.oxygen = 1e9f;
  room.virtualVolume = -1;
  // The model is built once, so each step continues from the temperatures and states the last one
  // left.
  for (auto _ : state) {
    model.Ext_ModelUpdate(0.01f, &room);
    benchmark::DoNotOptimize(model.AtParams()->averageTemperature);
  }
  state.counters["spheres"] = model.GetSpheres();
  // The inverted rate is time / (spheres * iterations): a 1 ms step of 512 spheres reads as about
  // 1.95 microseconds.
  state.counters["per_sphere"] = benchmark::Counter(static_cast<double>(model.GetSpheres()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModelUpdate)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Arg(48)->Unit(benchmark::kMillisecond);

void BM_ModelInteract(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Cube cube(n);
  Daz_BlazeModel a, b;
  D3DXMATRIX identity, shifted;
  D3DXMatrixIdentity(&identity);
  // Half a side of shift leaves half the layers shared: for n = 8 the cubes span 0 to 7 and 4 to
  // 11 along x.
  D3DXMatrixTranslation(&shifted, 0.5f * static_cast<float>(n), 0, 0);
  cube.Build(a, identity);
  cube.Build(b, shifted);
  for (auto _ : state) a.Ext_ModelInteract(&b, 0.01f);
  // This counts the spheres of one model, not of the pair.
  state.counters["spheres"] = a.GetSpheres();
}
BENCHMARK(BM_ModelInteract)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
