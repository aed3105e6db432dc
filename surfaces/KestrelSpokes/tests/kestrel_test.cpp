// The shard generators through the virtual slot, from a test that holds a radial generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Daz_FacetBag.h"
#include "Daz_Kestrel_Generator.h"
#include "GtsTestKit.h"

namespace {

using gtstest::ExpectSolid;
using gtstest::SurfaceScene;
using gtstest::VerticesOf;

// The radial generator is made by this GUID and used only through the base class, so what runs is
// its override of the virtual call.
const GUID kRadial = {0xD7860EE1, 0x4786, 0x44B6, {0x8B, 0x3B, 0x43, 0xDC, 0x20, 0x70, 0x38, 0xF1}};

// Holds a radial generator with link 0 left empty, so a test that never calls Level() works at
// level 1 with 20 faces.
struct ShardScene : SurfaceScene {
  ShardScene() : SurfaceScene(true) {
    radial = static_cast<Daz_Kestrel_Generator*>(Make(kRadial));
    bag = static_cast<Daz_FacetBag*>(Make(Daz_FacetBag::TypeGuid()));
  }
  // The second point stays at (5, 5, 5), away from every centre used here, while all distances are
  // measured from the centre alone.
  GtsSurface* Generate(D3DXVECTOR3 centre, float base, float random) {
    return radial->GenerateSurfaces(centre, D3DXVECTOR3(5, 5, 5), base, random, bag);
  }
  void Level(float level) { radial->SetChild(Value(level), 0); }

  Daz_Kestrel_Generator* radial;
  Daz_FacetBag* bag;
};

// GTS keeps coordinates as doubles and the centre's floats widen exactly, which is what lets the
// tests allow errors as small as 1e-9.
double Distance(GtsVertex* v, const D3DXVECTOR3& c) {
  GtsPoint* p = GTS_POINT(v);
  return std::sqrt((p->x - c.x) * (p->x - c.x) + (p->y - c.y) * (p->y - c.y) + (p->z - c.z) * (p->z - c.z));
}

// Passing the surface counts only the faces that belong to it. The list is newly allocated and
// freed here; the faces in it are not.
int FacesHolding(GtsVertex* v, GtsSurface* s) {
  GSList* faces = gts_vertex_faces(v, s, nullptr);
  const int n = static_cast<int>(g_slist_length(faces));
  g_slist_free(faces);
  return n;
}

TEST(KestrelGenerator, TheBaseGeneratesNothingAndDeclaresItsDependencies) {
  SurfaceScene s(true);
  auto* base = static_cast<Daz_Kestrel_Generator*>(s.Make(Daz_Kestrel_Generator::TypeGuid()));
  auto* bag = static_cast<Daz_FacetBag*>(s.Make(Daz_FacetBag::TypeGuid()));
  EXPECT_STREQ(base->GetChannelType()->name, "Kestrel Generator");
  EXPECT_EQ(base->GetChildCount(), 0);
  EXPECT_EQ(base->GenerateSurfaces(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), 1, 0, bag), nullptr);
  EXPECT_EQ(bag->GetSize(), 0u);
  EXPECT_EQ(s.counter->creates, 0);
  R3o_List deps;
  base->DoDependencyInit(&deps);
  EXPECT_EQ(deps.typeDependencies, (std::vector<GUID>{Daz_GTS::TypeGuid(), Daz_FacetBag::TypeGuid()}));

  ShardScene r;
  EXPECT_STREQ(r.radial->GetChannelType()->name, "Kestrel Radial");
  EXPECT_EQ(r.radial->GetChannelType()->baseGuid, Daz_Kestrel_Generator::TypeGuid());
  EXPECT_STREQ(r.radial->GetChildCreateType(0)->linkName, "Refinement");
  // The radial generator's list holds the value type alone: its override does not add the two
  // types the base declares.
  R3o_List radialDeps;
  r.radial->DoDependencyInit(&radialDeps);
  EXPECT_EQ(radialDeps.typeDependencies, std::vector<GUID>{HostTypes::Value});
}

// Shards number 20 * 4^(level - 1): 2.9 truncates to 2 and gives 80, while 8 would give 327,680
// and is refused. 1e30 fits no int, so the limit has to hold for the float before it is converted.
TEST(KestrelRadial, LevelTable) {
  struct Case {
    bool linked;
    float level;
    unsigned shards;  // 0: refused
  } cases[] = {{false, 0, 20},   {true, 0, 20},  {true, 0.7f, 20}, {true, 1, 20},
               {true, 2.9f, 80}, {true, -5, 20}, {true, 8, 0},     {true, 1e30f, 0},
               {true, std::numeric_limits<float>::quiet_NaN(), 20}};
  for (const Case& c : cases) {
    ShardScene s;
    if (c.linked) s.Level(c.level);
    // Cleared so that a message found after a refusal can only come from this case.
    globalEngine->ClearDebugMessages();
    GtsSurface* sphere = s.Generate(D3DXVECTOR3(0, 0, 0), 1, 0);
    EXPECT_EQ(s.bag->GetSize(), c.shards) << c.level;
    if (c.shards == 0) {
      EXPECT_EQ(sphere, nullptr);
      EXPECT_EQ(s.counter->creates, 0);
      EXPECT_FALSE(globalEngine->LastDebugMessage(1).empty());
    } else {
      ASSERT_NE(sphere, nullptr);
      EXPECT_EQ(gts_surface_face_number(sphere), c.shards);
      s.service->DestroySurface(sphere);
    }
  }
}

// The level is valid here, so the zero count shows that the missing collection is noticed before
// the sphere is created.
TEST(KestrelRadial, WithoutACollectionNothingIsCreated) {
  ShardScene s;
  EXPECT_EQ(s.radial->GenerateSurfaces(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), 1, 0, nullptr), nullptr);
  EXPECT_EQ(s.counter->creates, 0);
}

TEST(KestrelRadial, ShardsReachFromEachFaceToTheCentre) {
  ShardScene s;
  s.Level(2);
  const D3DXVECTOR3 centre(10, 0, 0);
  GtsSurface* sphere = s.Generate(centre, 2, 0);
  ASSERT_NE(sphere, nullptr);
  ASSERT_EQ(s.bag->GetSize(), gts_surface_face_number(sphere));
  // Each sphere vertex was shrunk once for every face that holds it.
  for (GtsVertex* v : VerticesOf(sphere))
    EXPECT_NEAR(Distance(v, centre), 2 * std::pow(0.999, FacesHolding(v, sphere)), 1e-9);
  // The sphere is the caller's: destroying it leaves every shard whole.
  s.service->DestroySurface(sphere);
  for (unsigned i = 0; i < s.bag->GetSize(); ++i) {
    GtsSurface* shard = s.bag->GetSurface(i);
    // Four corners, six edges and four faces: one face of the sphere closed by three sides that
    // meet at the apex.
    ExpectSolid(shard, 4, 6, 4);
    // GTS volumes are signed, so a shard whose faces pointed inwards would come out negative.
    EXPECT_GT(gts_surface_volume(shard), 0.0);
    int apexes = 0;
    for (GtsVertex* v : VerticesOf(shard)) {
      const double d = Distance(v, centre);
      if (d <= 0.001 + 1e-6) {
        ++apexes;
      } else {
        // A corner is copied after one to six shrinks, depending on how many faces around its
        // vertex came earlier. With radius 2 that puts it between about 1.98803 and 1.998.
        EXPECT_GE(d, 2 * std::pow(0.999, 6) - 1e-9);
        EXPECT_LE(d, 2 * 0.999 + 1e-9);
      }
    }
    EXPECT_EQ(apexes, 1);
  }
  // Every temporary surface is gone: the shards are all that live.
  EXPECT_EQ(s.counter->live, static_cast<int>(s.bag->GetSize()));
}

// At level 1 each of the 12 vertices belongs to five faces, so shrinking alone would leave them
// all equally far from the centre. The spread measured at the end therefore comes from the random
// part.
TEST(KestrelRadial, RandomRadiiStayWithinBaseAndBasePlusRandom) {
  ShardScene s;
  const D3DXVECTOR3 centre(-3, 4, 1);
  GtsSurface* sphere = s.Generate(centre, 2, 0.5f);
  ASSERT_NE(sphere, nullptr);
  double smallest = 10, largest = 0;
  for (GtsVertex* v : VerticesOf(sphere)) {
    smallest = std::min(smallest, Distance(v, centre));
    largest = std::max(largest, Distance(v, centre));
  }
  EXPECT_GE(smallest, 2 * std::pow(0.999, 6) - 1e-9);
  EXPECT_LE(largest, 2.5 + 1e-9);
  EXPECT_GT(largest - smallest, 0.01);  // the radii do differ
  s.service->DestroySurface(sphere);
}

// Shrinking has to work relative to the centre: 0.001 of a coordinate near 1000 is a whole unit,
// half the radius, and would throw the corners far outside these bounds.
TEST(KestrelRadial, FarFromTheOriginTheShardsStayOnTheSphere) {
  ShardScene s;
  s.Level(2);
  const D3DXVECTOR3 centre(1000, 0, 0);
  GtsSurface* sphere = s.Generate(centre, 2, 0);
  ASSERT_NE(sphere, nullptr);
  for (unsigned i = 0; i < s.bag->GetSize(); ++i)
    for (GtsVertex* v : VerticesOf(s.bag->GetSurface(i))) {
      const double d = Distance(v, centre);
      // Tells corners from apexes with a wider margin than the 0.001 an apex lies off the centre.
      if (d > 0.01) {
        EXPECT_GE(d, 2 * std::pow(0.999, 6) - 1e-6);
        EXPECT_LE(d, 2 + 1e-6);
      }
    }
  s.service->DestroySurface(sphere);
}

}  // namespace
