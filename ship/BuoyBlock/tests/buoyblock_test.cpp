// The buoyant box on a test surface: volumes, centres and wetted areas, its limits and mends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "CTidewellData.h"
#include "D3DDeviceProvider.h"
#include "Daz_BuoyBlock.h"
#include "DeviceChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "d3d9software.h"
#include "windows.h"

namespace {

class BoxScene : public ::testing::Test {
 protected:
  BoxScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/BuoyBlock.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    CTidewellData::SetFlat(0.0f);
    CTidewellData::SetTime(0.0);
    box = dynamic_cast<Daz_BuoyBlock*>(scene->CreateChannel("BuoyBlock"));
    motion = Add<Daz_MatrixChannel>("Matrix", 0);
    angles = Add<Daz_VectorChannel>("Value Vector", 1);
    velocity = Add<Daz_VectorChannel>("Value Vector", 2);
    angular = Add<Daz_VectorChannel>("Value Vector", 3);
    for (int link : {5, 6}) Add<Daz_FloatChannel>("Value", link);
    for (int link : {7, 8}) Add<Daz_VectorChannel>("Value Vector", link);
    accuracy = Add<Daz_FloatChannel>("Value", 9);
    accuracy->SetFloat(9);  // 10 subdivisions
    resolution = Add<Daz_FloatChannel>("Value", 14);
    resolution->SetFloat(16);
    Place(10, 4, 20, 0);
  }
  ~BoxScene() override {
    scene.reset();
    CTidewellData::SetFlat(0.0f);
  }
  template <class C>
  C* Add(const char* type, int link) {
    auto* c = dynamic_cast<C*>(scene->CreateChannel(type));
    box->SetChild(c, link);
    return c;
  }
  // An upright box of sx x sy x sz with its centre at height y.
  void Place(float sx, float sy, float sz, float y) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = sx, m._22 = sy, m._33 = sz, m._42 = y;
    motion->SetMatrix(m);
  }
  struct Result {
    float volume, area, up, down;
    D3DXVECTOR3 centre, upCentre, downCentre;
  };
  // Every output starts as not a number, so one left unwritten shows.
  Result Measure() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const D3DXVECTOR3 none(nan, nan, nan);
    Result r{nan, nan, nan, nan, none, none, none};
    box->CalculateBuoyancy(r.volume, r.centre);
    r.area = box->CalculateWetSurface(r.up, r.upCentre, r.down, r.downCentre);
    return r;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_BuoyBlock* box = nullptr;
  Daz_MatrixChannel* motion = nullptr;
  Daz_VectorChannel *angles = nullptr, *velocity = nullptr, *angular = nullptr;
  Daz_FloatChannel *accuracy = nullptr, *resolution = nullptr;
};

TEST_F(BoxScene, ZerosBeforeAnyCall) {
  Result r = Measure();
  EXPECT_EQ(r.volume, 0.0f);
  EXPECT_EQ(r.area, 0.0f);
  EXPECT_EQ(r.up, 0.0f);
  EXPECT_EQ(r.down, 0.0f);
  for (const D3DXVECTOR3& v : {r.centre, r.upCentre, r.downCentre}) {
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
  }
}

TEST_F(BoxScene, PlainBoxHalfAboveAndUnder) {
  struct Case {
    const char* what;
    float y;  // centre height, water at 0
    float volume, centreY, area;
  } cases[] = {
      {"half under", 0, 10 * 20 * 4 / 2.0f, -1.0f, 10 * 20 + 60 * 2.0f},
      {"above", 10, 0, 0, 0},
      {"under", -10, 10 * 20 * 4.0f, -10.0f, 10 * 20 + 60 * 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(10, 4, 20, c.y);
    box->CallChannel();
    Result r = Measure();
    EXPECT_NEAR(r.volume, c.volume, c.volume * 1e-4f + 1e-4f);
    EXPECT_NEAR(r.centre.y, c.centreY, 1e-3f);
    EXPECT_NEAR(r.centre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(r.area, c.area, c.area * 1e-4f + 1e-4f);
    EXPECT_EQ(r.up, 0.0f) << "still water, still box";
    EXPECT_EQ(r.down, 0.0f);
  }
  EXPECT_EQ(box->CenterMassOffset(), 0.0f);
  EXPECT_EQ(box->GetBottomWidth(), 10.0f);
  EXPECT_NEAR(box->VolumeBelow(1.5f), 10 * 20 * 1.5f, 1e-3f);
}

TEST_F(BoxScene, AngledHullLayersSumToItsVolume) {
  angles->SetVector(D3DXVECTOR3(20, 30, 0));
  Place(10, 4, 20, -10);
  box->CallChannel();
  Result r = Measure();
  EXPECT_NEAR(r.volume, box->VolumeBelow(4), box->VolumeBelow(4) * 1e-3f);
  EXPECT_LT(box->GetBottomWidth(), 10.0f);
  // The centroid lies above the box centre: the hull narrows downward (two layers of 2 m).
  EXPECT_NEAR(r.centre.y, -10.0f + box->CenterMassOffset(), 0.1f);
  EXPECT_GT(r.centre.y, -10.0f);
  // A side angle past the limit keeps 1 % of the deck.
  angles->SetVector(D3DXVECTOR3(0, 89, 0));
  box->CallChannel();
  EXPECT_NEAR(box->GetTanSide(), 10 * 0.5f / 4 * 0.99f, 1e-6f);
  EXPECT_NEAR(box->GetBottomWidth(), 0.1f, 1e-4f);
}

TEST_F(BoxScene, WavesShortWavesGroundAndRising) {
  // A wavelength below a cell: the average height and no speed.
  CTidewellData::SetSurface([](float x, float, double t) { return std::sin(x) + static_cast<float>(t); });
  auto* length = Add<Daz_FloatChannel>("Value", 19);
  auto* average = Add<Daz_FloatChannel>("Value", 20);
  length->SetFloat(0.1f);
  average->SetFloat(0.25f);
  box->CallChannel();
  for (int i = 0; i < box->GetGridSide() * box->GetGridSide(); ++i) {
    const auto& s = box->GetSamples()[(i / box->GetGridSide()) * box->GetAllocatedSide() + i % box->GetGridSide()];
    ASSERT_EQ(s.y, 0.25f);
    ASSERT_EQ(s.speed, 0.0f);
  }
  // A rising flat surface pushes the bottom up (waves much longer than the box).
  length->SetFloat(1000);
  average->SetFloat(0);
  CTidewellData::SetSurface([](float, float, double t) { return static_cast<float>(t); });
  box->CallChannel();
  Result r = Measure();
  EXPECT_NEAR(box->GetSamples()[0].speed, 1.0f, 1e-3f);
  EXPECT_GT(r.up, 0.0f);
  EXPECT_NEAR(r.upCentre.y, -2.0f, 1e-3f) << "the bottom carries it";
  EXPECT_EQ(r.down, 0.0f);
}

TEST_F(BoxScene, AGroundAboveTheWaterGroundsSamples) {
  // Water rising a metre a second, level 0 now; the ground one large triangle under the whole
  // footprint, raised or lowered by its placement.
  CTidewellData::SetSurface([](float, float, double t) { return static_cast<float>(t); });
  Add<Daz_FloatChannel>("Value", 19)->SetFloat(1000);
  auto* ground = static_cast<Daz_DX8_CollisionObject*>(scene->CreateChannel(HostTypes::CollisionObject));
  auto* mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene->CreateChannel(HostTypes::ObjectData));
  auto* placement = static_cast<Daz_MatrixChannel*>(scene->CreateChannel(HostTypes::Matrix));
  mesh->SetPolygonType(D3DPT_TRIANGLELIST);
  mesh->SetVertexCount(3);
  mesh->SetVertexPosition(D3DXVECTOR3(-100, 0, -100), 0);
  mesh->SetVertexPosition(D3DXVECTOR3(300, 0, -100), 1);
  mesh->SetVertexPosition(D3DXVECTOR3(-100, 0, 300), 2);
  ASSERT_TRUE(ground->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink));
  ASSERT_TRUE(ground->SetChild(placement, Daz_DX8_CollisionObject::PlacementLink));
  ASSERT_TRUE(box->SetChild(ground, 18));
  struct Case {
    const char* what;
    float groundY;
    float grounded, height, speed, volume;
  } cases[] = {
      {"under the water", -1, 0, 0, 1, 400},
      {"above the water", 1, 1, 1, 0, 600},  // resting 3 m deep on it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 0, c.groundY, 0);
    placement->SetMatrix(m);
    box->CallChannel();
    EXPECT_EQ(box->GetGroundedFraction(), c.grounded);
    const int side = box->GetGridSide();
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const auto& s = box->GetSamples()[j * box->GetAllocatedSide() + i];
        ASSERT_NEAR(s.y, c.height, 1e-4f) << i << "," << j;
        ASSERT_NEAR(s.speed, c.speed, 1e-3f) << i << "," << j;
        ASSERT_NEAR(s.normal.y, 1.0f, 1e-5f);
      }
    float volume = 0;
    D3DXVECTOR3 centre;
    box->CalculateBuoyancy(volume, centre);
    EXPECT_NEAR(volume, c.volume, 0.1f);
  }
}

TEST_F(BoxScene, ResolutionAccuracyAndMends) {
  accuracy->SetFloat(0);
  resolution->SetFloat(1);
  box->CallChannel();
  EXPECT_EQ(box->GetGridSide(), 2);
  Result r = Measure();
  EXPECT_NEAR(r.volume, 400.0f, 0.1f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float resolution;
    int side;
  } limits[] = {{1e9f, 1024}, {nan, 2}, {-5.0f, 2}};
  for (const auto& c : limits) {
    resolution->SetFloat(c.resolution);
    box->CallChannel();
    EXPECT_EQ(box->GetGridSide(), c.side) << c.resolution;
  }
  resolution->SetFloat(8);
  box->CallChannel();
  EXPECT_EQ(box->GetGridSide(), 8);
  EXPECT_GE(box->GetAllocatedSide(), 1024) << "never shrinks";
  // A matrix with a zero axis keeps the last state, with the velocities read.
  r = Measure();
  D3DXMATRIX m = motion->GetMatrix();
  m._11 = m._12 = m._13 = 0;
  motion->SetMatrix(m);
  velocity->SetVector(D3DXVECTOR3(3, 0, 0));
  box->CallChannel();
  Result after = Measure();
  EXPECT_EQ(after.volume, r.volume);
  EXPECT_EQ(after.area, r.area);
  // A missing required link likewise.
  Place(10, 4, 20, 100);
  box->SetChild(nullptr, 9);
  box->CallChannel();
  EXPECT_EQ(Measure().volume, r.volume);
}

TEST_F(BoxScene, HalfStepExtrapolation) {
  auto* time = Add<Daz_FloatChannel>("Value", 15);
  time->SetFloat(0.5f);
  velocity->SetVector(D3DXVECTOR3(4, 0, 0));
  box->CallChannel();
  EXPECT_NEAR(box->GetCentre().x, 1.0f, 1e-6f);
  // With render on call the box stays where its matrix puts it, and shows its mesh.
  auto* render = Add<Daz_FloatChannel>("Value", 12);
  render->SetFloat(1);
  Win32ClearMessageBoxes();
  box->CallChannel();
  EXPECT_NEAR(box->GetCentre().x, 0.0f, 1e-6f);
  EXPECT_TRUE(box->IsMeshBuilt());
  EXPECT_EQ(box->GetVertexCount(), 24);
  EXPECT_EQ(box->GetIndexCount(), 36);
  EXPECT_EQ(box->GetIndexes(0), 0u);
  EXPECT_EQ(box->GetIndexes(1), 2u);
  EXPECT_EQ(box->GetVertexNormals(0).y, 1.0f);
  EXPECT_EQ(box->GetVertexNormals(4).y, -1.0f);
  // Without a device the vertex buffer cannot be made: the message box says so.
  ASSERT_FALSE(Win32MessageBoxes().empty());
  EXPECT_EQ(Win32MessageBoxes().back().text, "the vertexbuffer for the buoy Block could not be created!");
  EXPECT_EQ(Win32MessageBoxes().back().caption, "BuoyBlock");
  Win32ClearMessageBoxes();
}

// A matrix with no box in it ends the call before anything but the velocities is taken: the
// centre-of-mass link changed with it does not reach the forces of the last complete call.
TEST_F(BoxScene, AMatrixWithoutABoxKeepsTheLastState) {
  auto* com = Add<Daz_VectorChannel>("Value Vector", 16);
  angular->SetVector(D3DXVECTOR3(0, 0, 0.1f));  // the +x side rises, the -x side sinks
  box->CallChannel();
  const Result before = Measure();
  ASSERT_GT(before.up, 0.0f);
  ASSERT_GT(before.down, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int row;
    D3DXVECTOR3 value;
  } cases[] = {
      {"a zero axis", 0, {0, 0, 0}},
      {"an axis not a number", 1, {0, nan, 0}},
      {"an infinite axis", 0, {std::numeric_limits<float>::infinity(), 0, 0}},
      {"an axis too long for a float", 2, {3e38f, 3e38f, 0}},
      {"a centre not a number", 3, {nan, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(10, 4, 20, 0);
    D3DXMATRIX m = motion->GetMatrix();
    m.m[c.row][0] = c.value.x, m.m[c.row][1] = c.value.y, m.m[c.row][2] = c.value.z;
    motion->SetMatrix(m);
    com->SetVector(D3DXVECTOR3(4, 0, 0));
    box->CallChannel();
    const Result after = Measure();
    EXPECT_EQ(after.volume, before.volume);
    EXPECT_EQ(after.area, before.area);
    EXPECT_EQ(after.up, before.up);
    EXPECT_EQ(after.upCentre.x, before.upCentre.x);
    EXPECT_EQ(after.down, before.down);
    EXPECT_EQ(box->GetCenterOfMass().x, 0.0f);
    com->SetVector(D3DXVECTOR3(0, 0, 0));
  }
}

// A missing required link ends the call where it is checked: the velocities read before it
// act on the state of the last complete call.
TEST_F(BoxScene, AMissingLinkKeepsTheVelocitiesReadBeforeIt) {
  struct Case {
    const char* what;
    int link;
    bool velocityRead, angularRead;
  } cases[] = {
      {"motion", 0, false, false},
      {"angular velocity", 3, true, false},
      {"fluid resistance", 5, true, true},
      {"accuracy", 9, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(10, 4, 20, 0);
    velocity->SetVector(D3DXVECTOR3(0, 0, 0));
    angular->SetVector(D3DXVECTOR3(0, 0, 0));
    box->CallChannel();
    ASSERT_EQ(Measure().up, 0.0f);
    R3o_Channel* child = box->GetChild(c.link);
    box->SetChild(nullptr, c.link);
    Place(10, 4, 20, 100);
    velocity->SetVector(D3DXVECTOR3(0, -1, 0));  // sinking: the water pushes up
    angular->SetVector(D3DXVECTOR3(0, 0, 0.1f));  // the -x side sinks faster
    box->CallChannel();
    box->SetChild(child, c.link);
    const Result r = Measure();
    EXPECT_NEAR(r.volume, 400.0f, 0.1f) << "the box stays where it was";
    EXPECT_EQ(r.up > 0.0f, c.velocityRead);
    EXPECT_EQ(r.upCentre.x < -0.01f, c.angularRead) << r.upCentre.x;
  }
}

// Half a time step of 1 s turns by half the rates: yaw about the world Y axis, pitch about X,
// roll about Z, applied after the box's own orientation; the centre moves by the velocity only.
TEST_F(BoxScene, TheFootprintTurnsByHalfTheRates) {
  Add<Daz_FloatChannel>("Value", 15)->SetFloat(1);
  const float pi = 3.14159265f;
  struct Case {
    const char* what;
    bool pitched;  // the box lying with its length down, turned about X beforehand
    D3DXVECTOR3 rates, centre, velocity;
    float halfX, halfZ;  // of the footprint
    D3DXVECTOR3 moved;
  } cases[] = {
      {"yaw", false, {0, pi, 0}, {5, 0, 3}, {2, 0, 0}, 10, 5, {6, 0, 3}},
      {"pitch", false, {pi, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5, 2, {0, 0, 0}},
      {"roll", false, {0, 0, pi}, {0, 0, 0}, {0, 0, 4}, 2, 10, {0, 0, 2}},
      {"yaw of a pitched box", true, {0, pi, 0}, {0, 0, 0}, {0, 0, 0}, 2, 5, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = 10, m._22 = 4, m._33 = 20;
    if (c.pitched) m._22 = 0, m._23 = 4, m._32 = -20, m._33 = 0;
    m._41 = c.centre.x, m._42 = c.centre.y, m._43 = c.centre.z;
    motion->SetMatrix(m);
    angular->SetVector(c.rates);
    velocity->SetVector(c.velocity);
    box->CallChannel();
    const int side = box->GetGridSide(), stride = box->GetAllocatedSide();
    const auto* s = box->GetSamples();
    EXPECT_NEAR(box->GetCentre().x, c.moved.x, 1e-4f);
    EXPECT_NEAR(box->GetCentre().z, c.moved.z, 1e-4f);
    EXPECT_NEAR(s[0].x, c.moved.x - c.halfX, 1e-4f);
    EXPECT_NEAR(s[side - 1].x, c.moved.x + c.halfX, 1e-4f);
    EXPECT_NEAR(s[0].z, c.moved.z - c.halfZ, 1e-4f);
    EXPECT_NEAR(s[(side - 1) * stride].z, c.moved.z + c.halfZ, 1e-4f);
  }
}

// Normals of a sloping surface y = x / 2: while under half the samples are grounded the slope
// is flattened to (0.3 n.x, 1, 0.3 n.z); on a ground as steep, the unit normal itself.
TEST_F(BoxScene, SurfaceNormalsFollowTheSlope) {
  CTidewellData::SetSurface([](float x, float, double) { return 0.5f * x; });
  Add<Daz_FloatChannel>("Value", 19)->SetFloat(1000);
  const D3DXVECTOR3 unit(-0.5f / std::sqrt(1.25f), 1.0f / std::sqrt(1.25f), 0.0f);
  auto expectNormals = [&](const D3DXVECTOR3& n) {
    const int side = box->GetGridSide();
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const D3DXVECTOR3& got = box->GetSamples()[j * box->GetAllocatedSide() + i].normal;
        ASSERT_NEAR(got.x, n.x, 1e-3f) << i << "," << j;
        ASSERT_NEAR(got.y, n.y, 1e-3f) << i << "," << j;
        ASSERT_NEAR(got.z, n.z, 1e-3f) << i << "," << j;
      }
  };
  box->CallChannel();
  expectNormals(D3DXVECTOR3(0.3f * unit.x, 1.0f, 0.3f * unit.z));

  auto* ground = static_cast<Daz_DX8_CollisionObject*>(scene->CreateChannel(HostTypes::CollisionObject));
  auto* mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene->CreateChannel(HostTypes::ObjectData));
  mesh->SetPolygonType(D3DPT_TRIANGLELIST);
  mesh->SetVertexCount(3);
  mesh->SetVertexPosition(D3DXVECTOR3(-100, -45, -100), 0);  // y = x / 2 + 5
  mesh->SetVertexPosition(D3DXVECTOR3(300, 155, -100), 1);
  mesh->SetVertexPosition(D3DXVECTOR3(-100, -45, 300), 2);
  ASSERT_TRUE(ground->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink));
  ASSERT_TRUE(box->SetChild(ground, 18));
  box->CallChannel();
  ASSERT_EQ(box->GetGroundedFraction(), 1.0f);
  EXPECT_NEAR(box->GetSamples()[0].y, 0.5f * box->GetSamples()[0].x + 5, 1e-3f);
  expectNormals(unit);
}

// An angle that is not a number leans nothing: the plain box's volume and area.
TEST_F(BoxScene, AnglesNotANumberGiveThePlainBox) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  angles->SetVector(D3DXVECTOR3(nan, nan, 0));
  box->CallChannel();
  const Result r = Measure();
  EXPECT_NEAR(r.volume, 400.0f, 0.1f);
  EXPECT_NEAR(r.area, 10 * 20 + 60 * 2.0f, 0.01f);
  EXPECT_EQ(box->GetTanFront(), 0.0f);
  EXPECT_EQ(box->GetBottomLength(), 20.0f);
}

// The debug mesh as its table gives it, on a hull that leans, handed to the object data; the
// vertex buffer made on a device, and the message box when the device refuses it.
TEST_F(BoxScene, TheDebugMeshAndItsVertexBuffer) {
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::Create(64, 64);
  AddD3DDeviceProvider(*scene, device);
  device->Release();  // the provider holds it
  angles->SetVector(D3DXVECTOR3(10, 20, 0));
  Add<Daz_FloatChannel>("Value", 12)->SetFloat(1);
  Win32ClearMessageBoxes();
  box->CallChannel();
  EXPECT_TRUE(Win32MessageBoxes().empty());
  EXPECT_NE(box->GetVertexBuffer(), nullptr);
  ASSERT_TRUE(box->IsMeshBuilt());

  const float a = box->GetTanSide() * 4 / 10, b = box->GetTanFront() * 4 / 20;
  const D3DXVECTOR3 corners[8] = {{-0.5f, 0.5f, 0.5f},         {-0.5f, 0.5f, -0.5f},        {0.5f, 0.5f, -0.5f},
                                  {0.5f, 0.5f, 0.5f},          {a - 0.5f, -0.5f, 0.5f - b}, {a - 0.5f, -0.5f, b - 0.5f},
                                  {0.5f - a, -0.5f, b - 0.5f}, {0.5f - a, -0.5f, 0.5f - b}};
  const int corner[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 3, 4, 7, 2, 1, 5, 6, 1, 0, 4, 5, 3, 2, 6, 7};
  const float uv[24][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0},
                           {0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}, {0, 1}, {0, 0},
                           {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const DWORD indices[36] = {0,  2,  1,  0,  3,  2,  4,  5,  6,  4,  6,  7,  10, 9,  8,  10, 11, 9,
                             15, 14, 13, 15, 13, 12, 18, 17, 16, 18, 16, 19, 23, 22, 21, 23, 21, 20};
  ASSERT_EQ(box->GetVertexCount(), Daz_BuoyBlock::numVerts);
  ASSERT_EQ(box->GetIndexCount(), Daz_BuoyBlock::numInds);
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    const D3DXVECTOR3 p = box->GetVertexPosition(i);
    EXPECT_NEAR(p.x, corners[corner[i]].x, 1e-6f);
    EXPECT_NEAR(p.y, corners[corner[i]].y, 1e-6f);
    EXPECT_NEAR(p.z, corners[corner[i]].z, 1e-6f);
    EXPECT_EQ(box->GetVertexTUV(0, i).x, uv[i][0]);
    EXPECT_EQ(box->GetVertexTUV(0, i).y, uv[i][1]);
  }
  for (int i = 0; i < 36; ++i) EXPECT_EQ(box->GetIndexes(i), indices[i]) << i;
  // Each face's normal: of unit length, across both its edges and pointing out of the box.
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const D3DXVECTOR3 n = box->GetVertexNormals(4 * f);
    D3DXVECTOR3 mid(0, 0, 0);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(box->GetVertexNormals(4 * f + k), n);
      mid += box->GetVertexPosition(4 * f + k) * 0.25f;
    }
    EXPECT_NEAR(D3DXVec3Length(&n), 1.0f, 1e-5f);
    for (int k = 1; k < 4; ++k) {
      const D3DXVECTOR3 edge = box->GetVertexPosition(4 * f + k) - box->GetVertexPosition(4 * f);
      EXPECT_NEAR(D3DXVec3Dot(&n, &edge), 0.0f, 1e-5f);
    }
    EXPECT_GT(D3DXVec3Dot(&n, &mid), 0.0f);
  }

  device->FailCreation();
  box->CallChannel();
  ASSERT_EQ(Win32MessageBoxes().size(), 1u);
  EXPECT_EQ(Win32MessageBoxes().back().text, "the vertexbuffer for the buoy Block could not be created!");
  EXPECT_EQ(Win32MessageBoxes().back().caption, "BuoyBlock");
  EXPECT_EQ(Win32MessageBoxes().back().type, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_TRUE(box->IsMeshBuilt()) << "the channel goes on";
  Win32ClearMessageBoxes();
}

}  // namespace
