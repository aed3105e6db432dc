// The surface value, vector and matrix through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Daz_FacetScalar.h"
#include "Daz_FacetTransform.h"
#include "Daz_FacetTriplet.h"
#include "Daz_Facets.h"
#include "FacetsTestKit.h"
#include "GtsTestKit.h"
#include "ScratchFolder.h"

namespace {

using gtstest::MakeBox;
using gtstest::MakeSphere;
using gtstest::SurfaceScene;

using gtstest::ReadCounter;

// Links the scalar, the vector and the matrix channel to one source, a ReadCounter whose reads
// field lets a test see whether the surface was asked for.
struct MeasureScene : SurfaceScene {
  MeasureScene() : SurfaceScene(true) {
    source = new ReadCounter;
    scene.Adopt(source, plugins.Find(Daz_Facets::TypeGuid())->Type());
    scalar = static_cast<Daz_FacetScalar*>(Make(Daz_FacetScalar::TypeGuid()));
    triplet = static_cast<Daz_FacetTriplet*>(Make(Daz_FacetTriplet::TypeGuid()));
    matrix = static_cast<Daz_MatrixChannel*>(Make(Daz_FacetTransform::TypeGuid()));
    for (R3o_Channel* c : {static_cast<R3o_Channel*>(scalar), static_cast<R3o_Channel*>(triplet),
                           static_cast<R3o_Channel*>(matrix)})
      EXPECT_TRUE(c->SetChild(source, 0));
  }
  void Hold(GtsSurface* s) { source->SetSurface(s ? counter->Adopt(s) : nullptr); }
  float Measure(SurfaceValue v) {
    scalar->SetSurfaceValue(v);
    // Without a new pass a channel that was read before would return its kept value.
    globalEngine->BeginRenderPass();
    return scalar->GetFloat();
  }
  D3DXVECTOR3 Centre(SurfaceVector v) {
    triplet->SetSurfaceVector(v);
    globalEngine->BeginRenderPass();
    return triplet->GetVector();
  }
  D3DXMATRIX Box() {
    globalEngine->BeginRenderPass();
    return matrix->GetMatrix();
  }

  ReadCounter* source;
  Daz_FacetScalar* scalar;
  Daz_FacetTriplet* triplet;
  Daz_MatrixChannel* matrix;
};

bool AllZero(const D3DXMATRIX& m) {
  const float zeros[16] = {};
  // Compares bytes, so a zero with a minus sign would not pass.
  return std::memcmp(static_cast<const float*>(m), zeros, sizeof(zeros)) == 0;
}

TEST(FacetMeasures, RegistrationAndLinks) {
  MeasureScene s;
  struct Case {
    R3o_Channel* channel;
    const char* name;
    GUID base;
    std::vector<GUID> deps;
  } cases[] = {
      {s.scalar, "Tessel Surface Value", HostTypes::Value, {Daz_Facets::TypeGuid()}},
      {s.triplet, "Tessel Surface Vector", HostTypes::ValueVector, {Daz_Facets::TypeGuid()}},
      {s.matrix, "Tessel Surface Matrix", HostTypes::Matrix, {Daz_GTS::TypeGuid(), Daz_Facets::TypeGuid()}},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.channel->GetChannelType()->name, c.name);
    EXPECT_EQ(c.channel->GetChannelType()->baseGuid, c.base);
    ASSERT_EQ(c.channel->GetChildCount(), 1);
    EXPECT_STREQ(c.channel->GetChildCreateType(0)->linkName, "Surface");
    EXPECT_STREQ(c.channel->GetChildCreateType(0)->acceptedType.name, "Tessel Surface");
    R3o_List deps;
    c.channel->DoDependencyInit(&deps);
    EXPECT_EQ(deps.typeDependencies, c.deps) << c.name;
  }
}

// The counts can be checked by Euler's rule for closed shells, vertices - edges + faces = 2: the
// box gives 8 - 18 + 12, the spheres 12 - 30 + 20 and 42 - 120 + 80. The sphere areas rise towards
// that of the round unit sphere, about 12.566.
TEST(FacetMeasures, EveryMeasureOfABoxAndSpheres) {
  MeasureScene s;
  struct Case {
    GtsSurface* surface;
    float faces, edges, vertices, area;
  } cases[] = {
      {MakeBox(0, 0, 0, 1, 1, 1), 12, 18, 8, 6},
      {MakeSphere(1), 20, 30, 12, 9.5745f},
      {MakeSphere(2), 80, 120, 42, 11.6659f},
  };
  for (const Case& c : cases) {
    // The expected volume comes straight from the library, so the test checks the channel's path
    // and its narrowing to float, not the formula.
    const double volume = gts_surface_volume(c.surface);
    s.Hold(c.surface);
    EXPECT_EQ(s.Measure(SurfacePresent), 1.0f);
    EXPECT_EQ(s.Measure(SurfaceFaces), c.faces);
    EXPECT_EQ(s.Measure(SurfaceEdges), c.edges);
    EXPECT_EQ(s.Measure(SurfaceVertices), c.vertices);
    EXPECT_NEAR(s.Measure(SurfaceArea), c.area, 1e-4);
    EXPECT_FLOAT_EQ(s.Measure(SurfaceVolume), static_cast<float>(volume));
  }
  EXPECT_FLOAT_EQ(s.Measure(SurfaceVolume), static_cast<float>(gts_surface_volume(s.source->GetSurface())));
  s.Hold(MakeBox(0, 0, 0, 1, 1, 1));
  EXPECT_FLOAT_EQ(s.Measure(SurfaceVolume), 1.0f);
}

TEST(FacetMeasures, CentresOfAreaAndOfMass) {
  MeasureScene s;
  s.Hold(MakeBox(0, 0, 0, 1, 1, 1));
  for (SurfaceVector v : {SurfaceCenterOfMass, SurfaceCenterOfArea}) {
    // A box is balanced about its middle, so both kinds of centre fall on 0.5 and can't tell the
    // selections apart.
    D3DXVECTOR3 centre = s.Centre(v);
    EXPECT_NEAR(centre.x, 0.5f, 1e-6);
    EXPECT_NEAR(centre.y, 0.5f, 1e-6);
    EXPECT_NEAR(centre.z, 0.5f, 1e-6);
  }
  // A shape whose area and volume are not balanced alike: the two centres differ.
  GtsSurface* lopsided = MakeBox(0, 0, 0, 1, 1, 1);
  // Moves the two corners at x = 1, y = 1 out to x = 3. The cross-section becomes a trapezoid of
  // area (1 + 3) / 2 = 2, whose centre of mass lies at x = 13/12, about 1.08, while the centre of
  // area lies near 1.23.
  for (GtsVertex* v : gtstest::VerticesOf(lopsided))
    if (GTS_POINT(v)->x > 0.5 && GTS_POINT(v)->y > 0.5) GTS_POINT(v)->x = 3;
  GtsVector area, mass;
  gts_surface_center_of_area(lopsided, area);
  gts_surface_center_of_mass(lopsided, mass);
  ASSERT_GT(std::abs(area[0] - mass[0]), 1e-3);
  s.Hold(lopsided);
  EXPECT_FLOAT_EQ(s.Centre(SurfaceCenterOfArea).x, static_cast<float>(area[0]));
  EXPECT_FLOAT_EQ(s.Centre(SurfaceCenterOfMass).x, static_cast<float>(mass[0]));
  EXPECT_EQ(s.triplet->GetSurfaceVector(), SurfaceCenterOfMass);
}

TEST(FacetMeasures, NoSurfaceGivesZerosAndAnEmptyOneIsPresent) {
  MeasureScene s;
  EXPECT_EQ(s.Measure(SurfacePresent), 0.0f);
  EXPECT_EQ(s.Centre(SurfaceCenterOfMass), D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(AllZero(s.Box()));
  // An empty surface, not a missing one: it counts as present, though it has no faces and no box.
  s.Hold(s.service->CreateSurface());
  EXPECT_EQ(s.Measure(SurfacePresent), 1.0f);
  EXPECT_EQ(s.Measure(SurfaceFaces), 0.0f);
  EXPECT_TRUE(AllZero(s.Box()));
  s.Hold(MakeBox(0, 0, 0, 1, 1, 1));
  EXPECT_EQ(s.Measure(SurfaceFaces), 12.0f);
  s.scalar->SetChild(nullptr, 0);
  EXPECT_EQ(s.Measure(SurfacePresent), 0.0f);
  EXPECT_EQ(s.Measure(SurfaceFaces), 0.0f);
}

TEST(FacetMeasures, ASecondReadInAPassLeavesTheSurfaceAlone) {
  MeasureScene s;
  s.Hold(MakeBox(0, 0, 0, 1, 1, 1));
  EXPECT_EQ(s.Measure(SurfaceFaces), 12.0f);
  const int reads = s.source->reads;
  const DWORD stamp = s.scalar->GetTimeStamp();
  // Each Hold changes the source, but the scalar returns at the render count before it looks at
  // the source.
  s.Hold(MakeBox(0, 0, 0, 2, 1, 1));
  s.Hold(nullptr);  // a change within the pass waits for the next
  EXPECT_EQ(s.scalar->GetFloat(), 12.0f);
  EXPECT_EQ(s.source->reads, reads);
  s.Hold(MakeBox(0, 0, 0, 2, 1, 1));
  // The pass was read already, so the new selection alone changes nothing; the value 2 x 1 x 1 = 2
  // is measured by the read after BeginRenderPass.
  EXPECT_EQ(s.Measure(SurfaceVolume), 2.0f);
  // A measure keeps the channel's own stamp; a new selection moves it.
  EXPECT_NE(s.scalar->GetTimeStamp(), stamp);
  const DWORD measured = s.scalar->GetTimeStamp();
  s.Hold(MakeBox(0, 0, 0, 3, 1, 1));
  EXPECT_EQ(s.Measure(SurfaceVolume), 3.0f);
  EXPECT_EQ(s.scalar->GetTimeStamp(), measured);
}

TEST(FacetMeasures, ANewSelectionIsMeasuredAtOnceUnlessThePassReadIt) {
  MeasureScene s;
  s.Hold(MakeBox(0, 0, 0, 1, 2, 1));
  globalEngine->BeginRenderPass();
  // SetSurfaceValue measures by itself here: the 1 x 2 x 1 box has area 2 x (2 + 2 + 1) = 10.
  s.scalar->SetSurfaceValue(SurfaceArea);  // this pass has not read the channel yet
  EXPECT_EQ(s.scalar->GetFloat(), 10.0f);
  EXPECT_EQ(s.scalar->GetSurfaceValue(), SurfaceArea);
  globalEngine->BeginRenderPass();
  EXPECT_EQ(s.scalar->GetFloat(), 10.0f);
  s.scalar->SetSurfaceValue(SurfaceVolume);  // read already: the next pass measures
  EXPECT_EQ(s.scalar->GetFloat(), 10.0f);
  globalEngine->BeginRenderPass();
  // The stamp zeroed by the selection makes this pass measure, though the surface is the same: 1 x
  // 2 x 1 = 2.
  EXPECT_EQ(s.scalar->GetFloat(), 2.0f);
}

TEST(FacetMeasures, SettingFromOutsideIsRefused) {
  MeasureScene s;
  s.Hold(MakeBox(0, 0, 0, 1, 1, 1));
  s.Measure(SurfaceFaces);
  s.Centre(SurfaceCenterOfArea);
  const D3DXMATRIX box = s.Box();
  const DWORD stamps[3] = {s.scalar->GetTimeStamp(), s.triplet->GetTimeStamp(), s.matrix->GetTimeStamp()};
  globalEngine->ClearDebugMessages();
  s.scalar->SetFloat(3);
  s.triplet->SetVector(D3DXVECTOR3(1, 2, 3));
  s.matrix->SetMatrix(D3DXMATRIX(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
  EXPECT_EQ(globalEngine->GetDebugMessages(1),
            (std::vector<std::string>{"Cannot set value.", "Cannot set vector.", "Cannot set matrix."}));
  // Box began the last pass and the scalar has not been read in it, so this read goes to the
  // source, finds the stamp unchanged and keeps 12.
  EXPECT_EQ(s.scalar->GetFloat(), 12.0f);
  EXPECT_EQ(s.triplet->GetVector(), D3DXVECTOR3(0.5f, 0.5f, 0.5f));
  const D3DXMATRIX after = s.matrix->GetMatrix();
  EXPECT_EQ(std::memcmp(&box, &after, sizeof(box)), 0);
  EXPECT_EQ(stamps[0], s.scalar->GetTimeStamp());
  EXPECT_EQ(stamps[1], s.triplet->GetTimeStamp());
  EXPECT_EQ(stamps[2], s.matrix->GetTimeStamp());
}

TEST(FacetMeasures, TheBoundingBoxMatrixIsMadeEveryPass) {
  MeasureScene s;
  s.Hold(MakeBox(9.5, -0.5, -0.5, 10.5, 0.5, 0.5));
  D3DXMATRIX m = s.Box();
  for (int c = 0; c < 8; ++c) {
    // A unit cube about the origin has to land on the box. The low three bits of c choose the
    // corner: c = 5 is (0.5, -0.5, 0.5), which the matrix has to carry to (10.5, -0.5, 0.5).
    D3DXVECTOR3 corner((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f), out;
    D3DXVec3TransformCoord(&out, &corner, &m);
    EXPECT_FLOAT_EQ(out.x, (c & 1) ? 10.5f : 9.5f);
    EXPECT_FLOAT_EQ(out.y, corner.y);
    EXPECT_FLOAT_EQ(out.z, corner.z);
  }
  // Moved in place: no stamp says so, the next pass's matrix follows all the same.
  for (GtsVertex* v : gtstest::VerticesOf(s.source->GetSurface())) GTS_POINT(v)->x -= 10;
  // _41 is the shift in x, the middle of the box: (9.5 + 10.5) / 2 = 10.
  EXPECT_EQ(s.matrix->GetMatrix()._41, 10.0f);  // same pass
  EXPECT_NEAR(s.Box()._41, 0.0f, 1e-6);
  // Three reads but two passes, so two boxes.
  EXPECT_EQ(s.counter->boxes, 2);
}

TEST(FacetMeasures, AnOpenSurfaceGivesTheLibrarysVolume) {
  MeasureScene s;
  GtsSurface* open = MakeBox(0, 0, 0, 1, 1, 1);
  // With one of its 12 triangles gone the box no longer encloses a volume; the channel still
  // passes on whatever the library works out.
  gts_surface_remove_face(open, gtstest::FacesOf(open)[0]);
  ASSERT_FALSE(gts_surface_is_closed(open));
  const double expected = gts_surface_volume(open);
  s.Hold(open);
  EXPECT_FLOAT_EQ(s.Measure(SurfaceVolume), static_cast<float>(expected));
}

// The saved scene's bytes, and the same scene loaded from them.
std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class T>
T* FindOf(R3oScene& scene, const GUID& type) {
  // Gives the first match in scene order, and null if there is none; the cast relies on the type
  // id being equal.
  for (R3o_Channel* c : scene.Channels())
    if (c->GetChannelType()->typeGuid == type) return static_cast<T*>(c);
  return nullptr;
}

TEST(FacetMeasures, SelectionsSurviveSaveAndLoadAndAbsentBlocksLeaveZero) {
  const std::string path = channelstest::ScratchPath("measures.r3o");
  {
    MeasureScene s;
    s.scene.DeleteChannel(s.source);
    s.scalar->SetSurfaceValue(SurfaceVolume);
    s.triplet->SetSurfaceVector(SurfaceCenterOfMass);
    std::string error;
    ASSERT_TRUE(s.scene.Save(path, error)) << error;
  }
  // The order matters: the second round overwrites the saved file with the renamed tags.
  for (bool withBlocks : {true, false}) {
    if (!withBlocks) {
      // An older scene: the tags renamed, so the loader finds none.
      std::vector<char> bytes = ReadAll(path);
      for (const char* tag : {"SFVL", "SVEC"}) {
        auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
        ASSERT_NE(at, bytes.end());
        // One letter is swapped for another, so no length in the file changes and the rest still
        // loads.
        at[3] = 'X';
      }
      std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    gtstest::SurfaceScene s;
    s.scene.DeleteChannel(s.service);
    std::string error;
    ASSERT_TRUE(s.scene.Load(path, error)) << error;
    auto* scalar = FindOf<Daz_FacetScalar>(s.scene, Daz_FacetScalar::TypeGuid());
    auto* triplet = FindOf<Daz_FacetTriplet>(s.scene, Daz_FacetTriplet::TypeGuid());
    ASSERT_NE(scalar, nullptr);
    ASSERT_NE(triplet, nullptr);
    // Both saved selections differ from a new channel's, so a block that was not read can't pass
    // for one that was.
    EXPECT_EQ(scalar->GetSurfaceValue(), withBlocks ? SurfaceVolume : SurfacePresent);
    EXPECT_EQ(triplet->GetSurfaceVector(), withBlocks ? SurfaceCenterOfMass : SurfaceCenterOfArea);
  }
}

}  // namespace
