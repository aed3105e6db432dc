// The conversion channels through the stand-in host, with a service that counts conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Daz_MeshToFacets.h"
#include "GtsTestKit.h"
#include "ScratchFolder.h"

namespace {

using gtstest::FillUnitBox;
using gtstest::SurfaceScene;

const GUID kMeshToFacets = Daz_MeshToFacets::TypeGuid();
const GUID kFacetsToMesh = {0xB324C791, 0x20AE, 0x4774, {0x89, 0x68, 0xB3, 0x11, 0x64, 0x26, 0xA7, 0xF0}};

// Chains both conversions: mesh feeds toFacets, toFacets feeds toMesh through link 0, and toMesh
// writes into target through link 2. The smoothing link 1 starts empty.
struct ConversionScene : SurfaceScene {
  ConversionScene() : SurfaceScene(true) {
    mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
    FillUnitBox(*mesh);
    toFacets = static_cast<Daz_MeshToFacets*>(Make(kMeshToFacets));
    EXPECT_TRUE(toFacets->SetChild(mesh, 0));
    target = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
    toMesh = Make(kFacetsToMesh);
    EXPECT_TRUE(toMesh->SetChild(toFacets, 0));
    EXPECT_TRUE(toMesh->SetChild(target, 2));
  }
  // A new pass has to begin first, or GetSurface() may hand back the held surface without looking
  // at its inputs.
  GtsSurface* Surface() {
    globalEngine->BeginRenderPass();
    return toFacets->GetSurface();
  }
  // Only toMesh is given to the frame; toFacets runs because toMesh asks it for its surface.
  void Pass() { scene.Frame({toMesh}); }
  // Once linked, this channel's matrix replaces the one stored in toFacets at the next pass.
  Daz_MatrixChannel* LinkMatrix(const D3DXMATRIX& m) {
    auto* c = static_cast<Daz_MatrixChannel*>(scene.CreateChannel(HostTypes::Matrix));
    c->SetMatrix(m);
    EXPECT_TRUE(toFacets->SetChild(c, 1));
    return c;
  }

  Daz_DX8_ObjectDataChannel* mesh;
  Daz_MeshToFacets* toFacets;
  Daz_DX8_ObjectDataChannel* target;
  R3o_Channel* toMesh;
};

D3DXMATRIX Scale(float s) {
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, s, s, s);
  return m;
}

TEST(MeshConversion, RegistrationAndLinks) {
  ConversionScene s;
  EXPECT_STREQ(s.toFacets->GetChannelType()->name, "Tessel ObjectData2Surface");
  EXPECT_EQ(s.toFacets->GetChannelType()->baseGuid, Daz_Facets::TypeGuid());
  EXPECT_STREQ(s.toFacets->GetChildCreateType(0)->linkName, "ObjectData to convert");
  EXPECT_STREQ(s.toFacets->GetChildCreateType(1)->linkName, "Transformation");
  R3o_List deps;
  s.toFacets->DoDependencyInit(&deps);
  EXPECT_EQ(deps.typeDependencies, (std::vector<GUID>{HostTypes::ObjectData, HostTypes::Matrix}));
  EXPECT_STREQ(s.toMesh->GetChannelType()->name, "Tessel Surface2ObjectData");
  const ChildCreation* out = s.toMesh->GetChildCreateType(2);
  EXPECT_STREQ(out->linkName, "Converted 3D ObjectData (out)");
  EXPECT_EQ(out->flag2, 1);
  EXPECT_STREQ(s.toMesh->GetChildCreateType(1)->linkName, "Normal smoothing");
  R3o_List meshDeps;
  s.toMesh->DoDependencyInit(&meshDeps);
  EXPECT_EQ(meshDeps.typeDependencies,
            (std::vector<GUID>{Daz_Facets::TypeGuid(), HostTypes::Value, HostTypes::ObjectData}));
}

// Four passes over the same box must give one conversion, one surface pointer and one time stamp,
// so that channels further on see no change either.
TEST(MeshConversion, UnchangedInputsConvertOnce) {
  ConversionScene s;
  GtsSurface* first = s.Surface();
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(gts_surface_volume(first), 1.0, 1e-12);
  const DWORD stamp = s.toFacets->GetTimeStamp();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Surface(), first);
  EXPECT_EQ(s.counter->toFacets, 1);
  EXPECT_EQ(s.toFacets->GetTimeStamp(), stamp);
  EXPECT_GE(s.mesh->UpdateDataCalls(), 4u);  // every pass, before the stamps are compared
  // The object data edited: converted again, the old surface destroyed.
  s.mesh->SetVertexPosition(D3DXVECTOR3(2, 0, 0), 0);
  GtsSurface* second = s.Surface();
  EXPECT_EQ(s.counter->toFacets, 2);
  // One live surface after two conversions: the first was destroyed when the second took its
  // place.
  EXPECT_EQ(s.counter->live, 1);
  EXPECT_NE(s.toFacets->GetTimeStamp(), stamp);
  EXPECT_NE(second, nullptr);
}

// Volume grows with the cube of the scale, so the unit box gives 8 at scale 2, 27 at 3 and 1 at 1,
// which shows which matrix was used. The counter shows that each change cost exactly one
// conversion.
TEST(MeshConversion, TheMatrixStoredOrLinked) {
  ConversionScene s;
  s.Surface();
  // No matrix linked: the stored one, changed through SetTransformation, converts again.
  s.toFacets->SetTransformation(Scale(2));
  EXPECT_NEAR(gts_surface_volume(s.Surface()), 8.0, 1e-9);
  EXPECT_EQ(s.counter->toFacets, 2);
  // A linked matrix is read every pass; one element changed converts again.
  D3DXMATRIX m = Scale(3);
  Daz_MatrixChannel* linked = s.LinkMatrix(m);
  EXPECT_NEAR(gts_surface_volume(s.Surface()), 27.0, 1e-9);
  // A further pass with the linked matrix unchanged leaves the count at 3.
  s.Surface();
  EXPECT_EQ(s.counter->toFacets, 3);
  // _43 is the translation along z. The box scaled by 3 has its centre at 1.5, and moving it by 5
  // gives 6.5.
  m._43 = 5;
  linked->SetMatrix(m);
  GtsVector centre;
  gts_surface_center_of_mass(s.Surface(), centre);
  EXPECT_NEAR(centre[2], 6.5, 1e-9);
  EXPECT_EQ(s.counter->toFacets, 4);
  // SetTransformation reaches the linked channel and converts again.
  s.toFacets->SetTransformation(Scale(1));
  // Had the linked channel kept its old matrix, the next pass would read that back and undo the
  // call.
  D3DXMATRIX now = linked->GetMatrix();
  EXPECT_EQ(std::memcmp(&now, &static_cast<const D3DXMATRIX&>(Scale(1)), sizeof(now)), 0);
  EXPECT_NEAR(gts_surface_volume(s.Surface()), 1.0, 1e-9);
  EXPECT_EQ(s.counter->toFacets, 5);
}

// The refused conversion still records the stamp, so four passes give one message. The surface
// from before is destroyed as well, leaving none alive.
TEST(MeshConversion, ALineStripGivesNullWithOneMessage) {
  ConversionScene s;
  ASSERT_NE(s.Surface(), nullptr);
  s.mesh->SetPolygonType(D3DPT_LINESTRIP);
  s.mesh->SetVertexPosition(D3DXVECTOR3(0, 0, 0), 0);  // a geometry change moves its stamp
  globalEngine->ClearDebugMessages();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Surface(), nullptr);
  EXPECT_EQ(globalEngine->GetDebugMessages(1), std::vector<std::string>{"ObjectData not a triangle list."});
  EXPECT_EQ(s.counter->live, 0);
  s.toFacets->SetChild(nullptr, 0);
  EXPECT_EQ(s.Surface(), nullptr);
  globalEngine->ClearDebugMessages();
  s.toFacets->SetSurface(nullptr);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "Can't set surface.");
}

// A smooth box shares its 8 corners, while a flat one gives each of its 12 triangles three
// vertices of its own, 36 in all. Zero and negative values mean flat; a value that is not a number
// counts as smooth.
TEST(MeshConversion, SmoothingSettingsAndWhatConvertsAgain) {
  ConversionScene s;
  s.Pass();
  EXPECT_EQ(s.target->GetVertexCount(), 8);  // unlinked: smooth
  EXPECT_EQ(s.counter->fromFacets, 1);
  s.Pass();
  EXPECT_EQ(s.counter->fromFacets, 1);
  struct Case {
    float value;
    int vertices;
  } cases[] = {{0, 36}, {0.01f, 8}, {-1, 36}, {std::numeric_limits<float>::quiet_NaN(), 8}};
  Daz_FloatChannel* smoothing = s.Value(1);
  s.toMesh->SetChild(smoothing, 1);
  // Starts at the one conversion made while the link was empty. Each row of the table then adds
  // one, because each changes the value.
  int conversions = 1;
  for (const Case& c : cases) {
    smoothing->SetFloat(c.value);
    s.Pass();
    EXPECT_EQ(s.target->GetVertexCount(), c.vertices) << c.value;
    EXPECT_EQ(s.counter->fromFacets, ++conversions) << c.value;
  }
  // The target changed from elsewhere: converted again.
  s.target->SetVertexCount(3);
  s.Pass();
  EXPECT_EQ(s.target->GetVertexCount(), 8);
  EXPECT_EQ(s.counter->fromFacets, ++conversions);
  // The smoothing value is still not a number here, and such a value never equals itself:
  // comparing it as a float would convert again on every pass.
  s.Pass();
  EXPECT_EQ(s.counter->fromFacets, conversions);
}

// Losing the source must clear the target rather than leave the old box in it. Linking the same
// unchanged mesh again must fill it once more, which depends on toFacets forgetting its stamp
// while unlinked.
TEST(MeshConversion, NoSurfaceEmptiesTheTarget) {
  ConversionScene s;
  s.Pass();
  ASSERT_EQ(s.target->GetIndexCount(), 36);
  s.toFacets->SetChild(nullptr, 0);
  s.Pass();
  EXPECT_EQ(s.target->GetVertexCount(), 0);
  EXPECT_EQ(s.target->GetIndexCount(), 0);
  s.toFacets->SetChild(s.mesh, 0);
  s.Pass();
  EXPECT_EQ(s.target->GetIndexCount(), 36);
}

// The bits of a matrix with a not-a-number, a negative zero and an ordinary value.
D3DXMATRIX OddMatrix() {
  D3DXMATRIX m = Scale(1);
  // Copied in as bits, because the payload of a not-a-number might not survive a float assignment.
  const uint32_t nanBits = 0x7FC01234u;
  std::memcpy(&m._12, &nanBits, 4);
  // Equal to 0.0f when compared as a float, so only a comparison of bytes notices a lost sign.
  m._21 = -0.0f;
  m._43 = 1.25f;
  return m;
}

TEST(MeshConversion, TheMatrixBlockComesBackBitForBitAndOtherSizesAreHandled) {
  const std::string path = channelstest::ScratchPath("conversion.r3o");
  const D3DXMATRIX odd = OddMatrix();
  {
    ConversionScene s;
    s.toFacets->SetTransformation(odd);
    std::string error;
    ASSERT_TRUE(s.scene.Save(path, error)) << error;
  }
  SurfaceScene loaded;
  loaded.scene.DeleteChannel(loaded.service);
  std::string error;
  ASSERT_TRUE(loaded.scene.Load(path, error)) << error;
  Daz_MeshToFacets* toFacets = nullptr;
  // Loading makes new channels, so the converter is looked up by its type.
  for (R3o_Channel* c : loaded.scene.Channels())
    if (c->GetChannelType()->typeGuid == kMeshToFacets) toFacets = static_cast<Daz_MeshToFacets*>(c);
  ASSERT_NE(toFacets, nullptr);
  D3DXMATRIX back = toFacets->GetTransformation();
  EXPECT_EQ(std::memcmp(&back, &odd, sizeof(back)), 0);

  // A shorter block is ignored; of a longer one the first 64 bytes are the matrix.
  std::vector<uint8_t> shorter(32, 0);
  ASSERT_TRUE(loaded.scene.Reconfigure(toFacets, {{"TMTX", shorter}}, error)) << error;
  back = toFacets->GetTransformation();
  EXPECT_EQ(std::memcmp(&back, &odd, sizeof(back)), 0);
  const D3DXMATRIX two = Scale(2);
  // 16 bytes of filler follow the 64 of the matrix and must not end up in it.
  std::vector<uint8_t> longer(80, 0xAB);
  std::memcpy(longer.data(), &two, 64);
  ASSERT_TRUE(loaded.scene.Reconfigure(toFacets, {{"TMTX", longer}}, error)) << error;
  back = toFacets->GetTransformation();
  EXPECT_EQ(std::memcmp(&back, &two, sizeof(back)), 0);
}

}  // namespace
