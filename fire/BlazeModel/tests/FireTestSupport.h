// What the fire tests share: a scene with a device, box meshes with their collision objects,
// and substances with round numbers.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include "D3DDeviceProvider.h"
#include "DeviceChannels.h"
#include "Daz_BlazeModel.h"
#include "Scene.h"

namespace firetest {

// A closed box from lo to hi: twelve triangles, no indices.
inline void FillBox(Daz_DX8_ObjectDataChannel& mesh, const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) {
  const D3DXVECTOR3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                            {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
  mesh.SetPolygonType(D3DPT_TRIANGLELIST);
  mesh.SetVertexCount(36);
  int v = 0;
  for (const auto& f : faces)
    for (int corner : f) mesh.SetVertexPosition(c[corner], v++);
  mesh.SetTimeStamp();
}

inline SUBSTANCEPARAMS Wood() {
  SUBSTANCEPARAMS s;
  std::strcpy(s.name, "wood");
  s.ignitionTemperature = 200;
  s.combustionTemperature = 400;
  s.minTemperature = 0;
  s.maxTemperature = 1000;
  s.flammable = 1;
  s.temperatureSpanReciprocal = 0.001f;
  s.fuel = 4;
  s.fuelUsagePerSec = 1;
  s.oxygenUsagePerSec = 1;
  s.heatResistance = 1;
  s.coolResistance = 1;
  s.heatingThreshold = 0;
  s.coolingThreshold = 0;
  s.flameTemperature = 800;
  s.suffocationFactor = 0.5f;
  s.soak = 2;
  s.soakingFactor = 1;
  s.evaporatingFactor = 0;
  s.soakConduction = 0;
  return s;
}

// A scene with a device, one box mesh and its collision object, and a model.
struct BoxScene : ::testing::Test {
  R3oScene scene;
  Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
  Daz_DX8_ObjectDataChannel* mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
  Daz_DX8_CollisionObject* collision =
      static_cast<Daz_DX8_CollisionObject*>(scene.CreateChannel(HostTypes::CollisionObject));
  Daz_BlazeModel* model = new Daz_BlazeModel;
  SUBSTANCEPARAMS wood = Wood();
  D3DXMATRIX identity = IdentityMatrix();

  void SetUp() override { collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink); }
  void TearDown() override { delete model; }
  void Box(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) { FillBox(*mesh, lo, hi); }
  int Create(float r, int smartFit = 0, const D3DXVECTOR3& offset = D3DXVECTOR3(0, 0, 0), float volume = 8) {
    return model->Ext_ModelCreate(collision, identity, mesh, r, 0, 0, &wood, offset, smartFit, volume);
  }
};

}  // namespace firetest
