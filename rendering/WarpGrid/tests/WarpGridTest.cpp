// The warping mesh through the stand-in host, and the projection geometry it exports (this
// program links against the plug-in and calls the statics the calibration command imports).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "BuiltinChannels.h"
#include "D3DDeviceProvider.h"
#include "Daz_WarpGrid.h"
#include "Defines/FloatToInt.h"
#include "Scene.h"
#include "d3d9software.h"
#include "win32/window.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The eight point shifts as the scene gives them: the element at the index link's value.
class ShiftArray : public Daz_VectorChannel {
 public:
  // The answer depends on what the index channel holds at the moment of the call, so a reader has
  // to set the index first. No index channel, or a value outside 0 to 7, gives the zero vector.
  D3DXVECTOR3 GetVector() override {
    const int i = index ? CoreFramework::FloatToInt(index->GetFloat()) : -1;
    return i >= 0 && i < 8 ? D3DXVECTOR3(shifts[i].x, shifts[i].y, 0) : D3DXVECTOR3(0, 0, 0);
  }
  Daz_FloatChannel* index = nullptr;
  D3DXVECTOR2 shifts[8] = {};
};

// A mesh channel with its thirteen links filled: vectors on 0 to 6, plain values on 7, 8, 9, 11
// and 12, the shift array on 10. Tests change inputs with Set and then run Pass.
struct WarpScene {
  explicit WarpScene(bool device = true) {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/WarpGrid.so", error)) << error;
    if (device) {
      provider = AddD3DDeviceProvider(scene);
      software = d3d9::SoftwareDevice::From(provider->GetD3DDevice());
    }
    warp = static_cast<Daz_WarpGrid*>(scene.CreateChannel(Daz_WarpGrid::TypeGuid()));
    for (int i : {0, 1, 2, 3, 4, 5, 6}) vectors[i] = Vector(i);
    for (int i : {7, 8, 9, 12}) values[i] = Value(i);
    index = Value(11);
    array = new ShiftArray;
    // The array is made with new and not by CreateChannel, so it is handed to the scene here under
    // the type that link 10 accepts.
    scene.Adopt(array, BuiltinChannelType(HostTypes::ValueVector));
    // The array must look at the very channel on link 11, since the mesh steps that one while it
    // reads link 10.
    array->index = index;
    EXPECT_TRUE(warp->SetChild(array, 10));
    // The eye and the projector at the cylinder's axis looking the same way, equal fields of view.
    Set(0, {16, 12, 0});
    Set(1, {0, 0.5f, 0});
    Set(2, {0, 0.5f, 3});
    Set(3, {0, 0.5f, 0});
    Set(4, {0, 0.5f, 3});
    Set(5, {50, 50, 0});
    Set(6, {50, 50, 0});
    Set(7, 3);
  }
  Daz_VectorChannel* Vector(int link) {
    auto* v = static_cast<Daz_VectorChannel*>(scene.CreateChannel(HostTypes::ValueVector));
    EXPECT_TRUE(warp->SetChild(v, link));
    return v;
  }
  Daz_FloatChannel* Value(int link) {
    auto* v = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
    EXPECT_TRUE(warp->SetChild(v, link));
    return v;
  }
  // The argument picks the overload: a braced triple goes to vectors, a number such as 3 to
  // values. The link must be one the constructor filled in that array, otherwise the pointer is
  // null.
  void Set(int link, D3DXVECTOR3 v) { vectors[link]->SetVector(v); }
  void Set(int link, float v) { values[link]->SetFloat(v); }
  // Each frame is a new pass, in which the mesh compares its inputs again.
  void Pass() { scene.Frame({warp}); }
  // Another call within the pass.
  void Again() { warp->CallChannel(); }

  PluginRegistry plugins;
  // Declared after the registry it points to, so it is destroyed before it.
  R3oScene scene{&plugins};
  Daz_DX8_D3DDeviceProvider* provider = nullptr;
  d3d9::SoftwareDevice* software = nullptr;
  Daz_WarpGrid* warp = nullptr;
  // Indexed by link number, as values is; slots of links of the other kind stay null.
  Daz_VectorChannel* vectors[13] = {};
  Daz_FloatChannel* values[13] = {};
  Daz_FloatChannel* index = nullptr;
  ShiftArray* array = nullptr;
};

}  // namespace

TEST(WarpGrid, RegistrationAndLinks) {
  WarpScene s;
  ChannelType* type = s.warp->GetChannelType();
  EXPECT_STREQ(type->name, "WarpGrid");
  EXPECT_EQ(type->baseGuid, HostTypes::ObjectData);
  EXPECT_STREQ(s.warp->GetChannelName(), "WarpGrid");
  ASSERT_EQ(s.warp->GetChildCount(), 13);
  EXPECT_STREQ(s.warp->GetChildCreateType(2)->linkName, "Projector LookAt");
  EXPECT_STREQ(s.warp->GetChildCreateType(4)->linkName, "Eye Lookat");
  EXPECT_STREQ(s.warp->GetChildCreateType(7)->linkName, "Cylinder Radius (Position=0,0,0)");
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(s.warp->GetChildCreateType(i)->createIndex, i);
    EXPECT_EQ(s.warp->GetChildCreateType(i)->flag2, 1);
  }
  EXPECT_EQ(s.warp->GetChildCreateType(10)->acceptedType.typeGuid, HostTypes::ValueVector);
  EXPECT_EQ(s.warp->GetChildCreateType(11)->acceptedType.typeGuid, HostTypes::Value);
  // The grid size before any pass has read link 0.
  EXPECT_EQ(s.warp->GridA(), 16);
  EXPECT_EQ(s.warp->GridB(), 12);
  EXPECT_FALSE(s.warp->IsBuilt());
}

// With eye and projector in one place looking the same way, the eye sees each mesh point just
// where the projector sends it, so the warp must vanish and leave evenly spaced vertices.
TEST(WarpGrid, CoincidentEyeAndProjectorGiveTheRegularGrid) {
  for (auto grid : {std::make_pair(16, 12), std::make_pair(5, 3)}) {
    SCOPED_TRACE(grid.first);
    WarpScene s;
    s.Set(0, {float(grid.first), float(grid.second), 0});
    s.Set(9, 0);
    s.Pass();
    const int a = grid.first, b = grid.second;
    ASSERT_EQ(s.warp->GetVertexCount(), (a + 1) * (b + 1));
    ASSERT_EQ(s.warp->GetIndexCount(), a * b * 6);
    for (int i = 0; i <= a; ++i)
      for (int j = 0; j <= b; ++j) {
        // The left-to-right index j runs fastest. With 16 x 12 cells a row holds 13 vertices, so
        // vertex 13 is the first of the second row.
        const int v = i * (b + 1) + j;
        const D3DXVECTOR3 p = s.warp->GetVertexPosition(v);
        // For the 5 x 3 grid, vertex 5 has i = 1 and j = 1: x = 1/3 - 0.5 = -0.167 and y = 0.5 -
        // 1/5 = 0.3.
        EXPECT_NEAR(p.x, float(j) / b - 0.5f, 2e-6) << v;
        EXPECT_NEAR(p.y, 0.5f - float(i) / a, 2e-6) << v;
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(s.warp->GetVertexTUV(0, v), D3DXVECTOR2(float(j) / b, float(i) / a));
        EXPECT_EQ(s.warp->GetVertexNormals(v), D3DXVECTOR3(0, 0, -1));
      }
    // The first cell's two triangles.
    const DWORD w = DWORD(b + 1);
    // With b = 12 this is 13, 0, 1 and 13, 1, 14: lower left, upper left, upper right, then lower
    // left, upper right, lower right. Both triangles run clockwise with y up.
    const DWORD first[] = {w, 0, 1, w, 1, w + 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.warp->GetIndexes(i), first[i]);
  }
  WarpScene s;
  s.Pass();
  EXPECT_EQ(s.warp->GetVertexTUV(0, 13), D3DXVECTOR2(0, 1.0f / 16));
}

TEST(WarpGrid, PointShifts) {
  WarpScene s;
  // Element 2 belongs to the middle of the right edge; the other seven stay zero, so what moves
  // comes from this one.
  s.array->shifts[2] = D3DXVECTOR2(0.2f, -0.1f);
  s.Pass();
  EXPECT_EQ(s.index->GetFloat(), 7.0f);  // left at the last element read
  const D3DXVECTOR2 right = s.warp->GetManualPointShiftDistortion(D3DXVECTOR2(0.5f, 0));
  // The shift is weighted by the squared distance from the centre: 0.5 * 0.5 = 0.25 at the edge,
  // hence 0.05 in x and -0.025 in y.
  EXPECT_FLOAT_EQ(right.x, 0.25f * 0.2f);
  EXPECT_FLOAT_EQ(right.y, 0.25f * -0.1f);
  // Straight up from the centre the right-hand shift has no part, and at the centre the weight
  // itself is zero.
  EXPECT_EQ(s.warp->GetManualPointShiftDistortion(D3DXVECTOR2(0, 0.5f)), D3DXVECTOR2(0, 0));
  EXPECT_EQ(s.warp->GetManualPointShiftDistortion(D3DXVECTOR2(0, 0)), D3DXVECTOR2(0, 0));
  // A coordinate that is not a number gives no shift, so it does not spread into the result.
  EXPECT_EQ(s.warp->GetManualPointShiftDistortion(D3DXVECTOR2(kNaN, 0.3f)), D3DXVECTOR2(0, 0));
  // Half way between right (2) and down-right (3): both weigh in.
  const D3DXVECTOR2 between = s.warp->GetManualPointShiftDistortion(D3DXVECTOR2(0.4f, -0.4f * std::tan(3.14159274f / 8)));
  // The weight is the square of the larger coordinate, 0.4 * 0.4 = 0.16, not of the length 0.433.
  // Half of element 2 then gives 0.16 * 0.5 * 0.2 = 0.016.
  EXPECT_NEAR(between.x, 0.16f * 0.5f * 0.2f, 1e-6);
  // The mesh point at the right edge's middle moved by the shift (16 x 12 grid: a = 8, b = 12).
  const D3DXVECTOR3 p = s.warp->GetVertexPosition(8 * 13 + 12);
  // Row 8 of 16 lies at y = 0 and column 12 of 12 at x = 0.5, so the differences from those are
  // the weighted shift alone.
  EXPECT_NEAR(p.x, 0.5f + 0.05f, 2e-6);
  EXPECT_NEAR(p.y, -0.025f, 2e-6);

  // The index link's own value is no input.
  const DWORD stamp = s.warp->GetTimeStamp();
  // Reading the shifts overwrites this channel anyway, so the value found before a pass must not
  // count as a change. The time stamp tells whether the mesh was rebuilt.
  s.index->SetFloat(3);
  s.Pass();
  EXPECT_EQ(s.warp->GetTimeStamp(), stamp);
  // A changed element is.
  s.array->shifts[5] = D3DXVECTOR2(0.01f, 0);
  s.Pass();
  EXPECT_NE(s.warp->GetTimeStamp(), stamp);

  // Without link 11 the shifts are zero.
  s.warp->SetChild(nullptr, 11);
  s.Pass();
  // Element 2 still holds its shift; the vertex is back at the edge because the array is no longer
  // stepped.
  EXPECT_NEAR(s.warp->GetVertexPosition(8 * 13 + 12).x, 0.5f, 2e-6);
}

TEST(WarpGrid, RebuildsOnlyWhenAnInputChanges) {
  WarpScene s;
  s.Pass();
  ASSERT_TRUE(s.warp->IsBuilt());
  DWORD stamp = s.warp->GetTimeStamp();
  const unsigned streams = s.warp->StreamCalls();
  s.Again();  // same pass: streams, reads nothing
  // Changed within the pass, so the next call must not notice it; the following Pass does.
  s.Set(7, 4);
  s.Again();
  EXPECT_EQ(s.warp->GetTimeStamp(), stamp);
  // Both repeated calls streamed the mesh although neither rebuilt it.
  EXPECT_EQ(s.warp->StreamCalls(), streams + 2);
  s.Pass();  // the radius changed
  EXPECT_NE(s.warp->GetTimeStamp(), stamp);
  stamp = s.warp->GetTimeStamp();
  s.Pass();
  EXPECT_EQ(s.warp->GetTimeStamp(), stamp);

  // A not-a-number input never equals its cached value.
  s.Set(8, kNaN);
  s.Pass();
  stamp = s.warp->GetTimeStamp();
  s.Pass();
  EXPECT_NE(s.warp->GetTimeStamp(), stamp);

  // Losing the device forces one rebuild.
  s.Set(8, 0);
  // Brings the compared inputs back to ordinary numbers, so that the rebuild further down can come
  // only from the lost device.
  s.Pass();
  stamp = s.warp->GetTimeStamp();
  // The device lets go of the buffers it drew, as a reset needs.
  s.software->SetStreamSource(0, nullptr, 0, 0);
  s.software->SetIndices(nullptr);
  s.provider->LoseDevice();
  // Direct3D 9 refuses a reset while default pool resources exist, so the mesh must have released
  // its buffers by now.
  EXPECT_EQ(s.software->DefaultPoolResources(), 0);
  ASSERT_EQ(s.provider->RestoreDevice(), D3D_OK);
  EXPECT_FALSE(s.warp->IsBuilt());
  s.Pass();
  EXPECT_NE(s.warp->GetTimeStamp(), stamp);
  EXPECT_NE(s.warp->GetVertexBuffer(), nullptr);
  stamp = s.warp->GetTimeStamp();
  // A second pass after the rebuild must be quiet again, which shows that the loss forces one
  // rebuild and not one per pass.
  s.Pass();
  EXPECT_EQ(s.warp->GetTimeStamp(), stamp);
}

TEST(WarpGrid, ARefusedBufferIsShownAndTheChannelStillStreams) {
  WarpScene s;
  Win32ClearMessageBoxes();
  // Set before the first pass, so the refusal meets the very first build.
  s.software->FailCreation(E_OUTOFMEMORY);
  s.Pass();
  const auto boxes = Win32MessageBoxes();
  // An assertion that ends the test, because the lines below read boxes[0].
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].text, "the vertexbuffer for the distortionscreen could not be created!");
  EXPECT_EQ(boxes[0].caption, "DistortionScreen");
  EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
  // The mesh counts as built despite the refusal. That keeps the next pass from trying again and
  // showing the message once more.
  EXPECT_TRUE(s.warp->IsBuilt());
  const unsigned streams = s.warp->StreamCalls();
  s.Pass();
  EXPECT_EQ(s.warp->StreamCalls(), streams + 1);
  EXPECT_EQ(Win32MessageBoxes().size(), 1u);  // no new try while nothing changes
}

TEST(WarpGrid, GridsWithoutCellsBuildNothing) {
  // No rows, a negative count, a count that is not a number, and 70000 x 70000, whose 4.9 thousand
  // million cells do not fit a 32-bit count.
  const D3DXVECTOR3 grids[] = {{0, 12, 0}, {16, -1, 0}, {kNaN, 3, 0}, {70000, 70000, 0}};
  for (const D3DXVECTOR3& grid : grids) {
    SCOPED_TRACE(grid.x);
    WarpScene s;
    s.Pass();
    // A valid mesh has to exist first; otherwise the zero counts below would not show that the old
    // one was dropped.
    ASSERT_GT(s.warp->GetVertexCount(), 0);
    s.Set(0, grid);
    const unsigned streams = s.warp->StreamCalls();
    s.Pass();
    EXPECT_EQ(s.warp->GetVertexCount(), 0);
    EXPECT_EQ(s.warp->GetIndexCount(), 0);
    // With no cells the channel does not stream at all, unlike after a refused buffer.
    EXPECT_EQ(s.warp->StreamCalls(), streams);
    s.Set(0, {4, 4, 0});
    s.Pass();
    // The empty grid leaves no lasting state: 4 x 4 cells give 5 * 5 = 25 vertices again.
    EXPECT_EQ(s.warp->GetVertexCount(), 25);
  }
}

// Sends screen points out as rays and back again. The input counts from the top left corner and
// the result from the centre with y up, so u = 0.25, v = 0 must return as (-0.25, 0.5).
TEST(WarpGeometry, ScreenCoordinatesInvertTheRay) {
  const D3DXVECTOR3 positions[][2] = {{{0, 0, 0}, {0, 0, 1}}, {{1, 2, -1}, {-2, 1.5f, 3}}, {{0.5f, -1, 0}, {3, 0, 0.2f}}};
  for (const auto& camera : positions)
    for (float roll : {0.0f, 17.0f, -90.0f})
      for (float fov : {30.0f, 75.0f})
        for (float u = 0; u <= 1; u += 0.25f)
          for (float v = 0; v <= 1; v += 0.25f) {
            const D3DXVECTOR3 ray =
                Daz_WarpGrid::GetRayFromScreenCoordinates(camera[0], camera[1], u, v, fov, fov, 0, roll);
            EXPECT_NEAR(D3DXVec3Length(&ray), 1.0f, 1e-6);
            const D3DXVECTOR3 s = Daz_WarpGrid::GetScreenCoordinatesFromRay(camera[0], camera[1], camera[0], ray,
                                                                           fov, fov, 0, roll);
            EXPECT_NEAR(s.x, u - 0.5f, 2e-6) << u << " " << v << " roll " << roll;
            EXPECT_NEAR(s.y, 0.5f - v, 2e-6) << u << " " << v << " roll " << roll;
            EXPECT_EQ(s.z, 0.0f);
          }
}

TEST(WarpGeometry, CylinderAndUShape) {
  for (float r : {1.0f, 3.0f})
    for (float angle = 0; angle < 6.28f; angle += 0.7f) {
      // The origin is 0.5 away from the axis, inside both radii, so each ray has one hit ahead and
      // one behind.
      const D3DXVECTOR3 origin(0.3f, 0.2f, -0.4f), direction(std::cos(angle), 0.3f, std::sin(angle));
      const D3DXVECTOR3 hit = Daz_WarpGrid::GetIntersectionPointOfRayAndCylinder(r, origin, direction);
      // The tolerance grows with the squared radius, as the rounding error of the sum does.
      EXPECT_NEAR(hit.x * hit.x + hit.z * hit.z, r * r, 1e-5 * r * r);
      // In front of the origin: the larger root.
      const D3DXVECTOR3 ahead = hit - origin;
      // Both roots lie on the cylinder, so only the sign of this product tells the hit ahead from
      // the one behind.
      EXPECT_GT(D3DXVec3Dot(&ahead, &direction), 0.0f);
    }
  // wallX is compared only where cylinder is false and the direction is a number; the zeros in the
  // other rows are fillers.
  struct Case {
    D3DXVECTOR3 origin, direction;
    bool cylinder;
    float wallX;
  };
  const float r = 2;
  const Case table[] = {
      {{0, 0, 0}, {0, 0, 1}, true, 0},         // straight ahead
      {{0, 0, 0}, {1, 0, -0.1f}, false, 2},    // behind: the right wall
      {{0, 0, 0}, {-1, 0, -0.1f}, false, -2},  // behind: the left wall
      {{0, 0, 0}, {1, 0, 0.1f}, true, 0},      // just forward: the cylinder
      {{0, 0, 0}, {1, 0, 1}, true, 0},         // forward right
      {{0, 0, 0}, {-1, 0, 1}, true, 0},        // forward left
      {{0, 0, 0}, {kNaN, 0, 1}, false, 2},     // undecidable: the wall
      {{2, 0, 0}, {1, 0, 1}, false, 2},        // 0 / 0 at the wall's foot: the wall
  };
  for (const Case& c : table) {
    const D3DXVECTOR3 hit = Daz_WarpGrid::GetIntersectionPointOfRayAndUShape(r, c.origin, c.direction);
    const D3DXVECTOR3 onCylinder = Daz_WarpGrid::GetIntersectionPointOfRayAndCylinder(r, c.origin, c.direction);
    if (c.cylinder) {
      // Compared bit by bit: the U shape must hand on the cylinder's own point, not one computed
      // in another way.
      EXPECT_EQ(std::memcmp(&hit, &onCylinder, sizeof hit), 0) << c.direction.x;
    } else if (!std::isnan(c.direction.x)) {
      EXPECT_FLOAT_EQ(hit.x, c.wallX) << c.direction.x;
    } else {
      // NaN equals nothing, so this row needs its own check.
      EXPECT_TRUE(std::isnan(hit.x));
    }
  }
  const D3DXVECTOR3 point(1, 2, 3), normal(0, 1, 0), linePoint(0, 0, 0), lineDirection(1, 1, 0);
  // The plane is y = 2 and the line runs through (t, t, 0), so they meet at t = 2. The plane
  // point's x and z play no part.
  EXPECT_EQ(Daz_WarpGrid::GetIntersectionOfPlaneAndLine(linePoint, lineDirection, point, normal),
            D3DXVECTOR3(2, 2, 0));
}

TEST(WarpGeometry, ProjectorAndCameraCoordinates) {
  // Coincident: the camera sees the projector's point where the projector put it.
  const D3DXVECTOR3 at(0, 0, 0), look(0, 0, 1), fov(60, 60, 0);
  const D3DXVECTOR2 uv(0.3f, 0.8f);
  const D3DXVECTOR2 c = Daz_WarpGrid::ProjUV2CamUV(uv, at, look, at, look, fov, fov, 3, 0, 0);
  // 0.3 - 0.5 = -0.2, and 0.5 - 0.8 = -0.3 with y turned upward.
  EXPECT_NEAR(c.x, -0.2f, 2e-6);
  EXPECT_NEAR(c.y, -0.3f, 2e-6);
  // Off-centre with keystone and roll: the two roads invert each other.
  const D3DXVECTOR3 projector(0.6f, 0.4f, -0.5f), projectorLook(1.5f, 0.1f, 2.5f), pfov(40, 30, 0), cfov(70, 50, 0);
  const D3DXVECTOR3 eye(0, 0.2f, 0), eyeLook(0.5f, 0.2f, 2);
  const D3DXVECTOR2 seen = Daz_WarpGrid::ProjUV2CamUV(uv, projector, projectorLook, eye, eyeLook, pfov, cfov, 3, 6, 4);
  // Turns the centred result back into coordinates from the top left corner, as CamUV2ProjUV takes
  // them. With unequal fields of view y also needs the factor 50 / 70.
  const D3DXVECTOR2 camera(seen.x + 0.5f, 0.5f - seen.y * cfov.y / cfov.x);
  const D3DXVECTOR2 back = Daz_WarpGrid::CamUV2ProjUV(camera, projector, projectorLook, eye, eyeLook, pfov, cfov, 3, 6, 4);
  EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y));
  // The way back gives centred coordinates too, so 0.3 is expected as -0.2.
  EXPECT_NEAR(back.x, uv.x - 0.5f, 0.02f);

  // The shifts as the command reads them; a channel without the links gets nothing written.
  WarpScene s;
  // Eight different pairs, so an element read at the wrong index would show.
  for (int i = 0; i < 8; ++i) s.array->shifts[i] = D3DXVECTOR2(float(i), -float(i));
  D3DXVECTOR2 shifts[8] = {};
  R3o_Channel* holder = s.scene.CreateChannel(HostTypes::ChannelList);
  Daz_WarpGrid::ReadPointShifts(holder, 0, 1, shifts);
  // The holder has no such links, so the zeros set above must survive.
  EXPECT_EQ(shifts[3], D3DXVECTOR2(0, 0));
  Daz_WarpGrid::ReadPointShifts(s.warp, 10, 11, shifts);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(shifts[i], D3DXVECTOR2(float(i), -float(i)));
  EXPECT_EQ(s.index->GetFloat(), 7.0f);
}
