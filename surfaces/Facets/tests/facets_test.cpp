// The surface channel through the stand-in host, with a service that counts its calls.
#include <gtest/gtest.h>

#include "Daz_Facets.h"
#include "FacetsTestKit.h"
#include "GtsTestKit.h"

namespace {

using gtstest::MakeBox;
using gtstest::SurfaceScene;

using gtstest::ReadCounter;

// The cast is unchecked and relies on the plugin registered under this GUID creating a Daz_Facets.
Daz_Facets* MakeFacets(SurfaceScene& s) { return static_cast<Daz_Facets*>(s.Make(Daz_Facets::TypeGuid())); }

TEST(Facets, RegistersAsTheSurfaceTypeWithNoLinksAndDependsOnTheService) {
  SurfaceScene s;
  Daz_Facets* f = MakeFacets(s);
  EXPECT_STREQ(f->GetChannelType()->name, "Tessel Surface");
  EXPECT_EQ(f->GetChannelType()->baseGuid, Daz_Facets::TypeGuid());
  EXPECT_EQ(f->GetChannelType()->type, 7);
  EXPECT_STREQ(f->GetChannelName(), "Tessel Surface");
  EXPECT_EQ(f->GetChildCount(), 0);
  EXPECT_EQ(f->GetSurface(), nullptr);
  R3o_List deps;
  f->DoDependencyInit(&deps);
  EXPECT_EQ(deps.typeDependencies, std::vector<GUID>{Daz_GTS::TypeGuid()});
  EXPECT_EQ(s.service->GetChannelType()->flags, 1u);
}

// Follows two surfaces through their lives: the first goes when the second replaces it, the second
// when the scene deletes the channel.
TEST(Facets, ReplacingDestroysTheOldSurfaceOnceAndDeletingDestroysTheLast) {
  SurfaceScene s(true);
  Daz_Facets* f = MakeFacets(s);
  GtsSurface* first = s.counter->Adopt(MakeBox(0, 0, 0, 1, 1, 1));
  GtsSurface* second = s.counter->Adopt(MakeBox(0, 0, 0, 2, 2, 2));
  f->SetSurface(first);
  f->SetSurface(second);
  EXPECT_EQ(f->GetSurface(), second);
  EXPECT_EQ(s.counter->destroyed[first], 1);
  // Looks the key up with count, since operator[] on a map would insert an entry for a surface not
  // yet destroyed.
  EXPECT_EQ(s.counter->destroyed.count(second), 0u);
  s.scene.DeleteChannel(f);
  EXPECT_EQ(s.counter->destroyed[second], 1);
  EXPECT_EQ(s.counter->live, 0);
}

TEST(Facets, EverySetAdvancesTheStampAndTheHeldSurfaceIsKept) {
  SurfaceScene s(true);
  Daz_Facets* f = MakeFacets(s);
  GtsSurface* box = s.counter->Adopt(MakeBox(0, 0, 0, 1, 1, 1));
  DWORD stamp = f->GetTimeStamp();
  // The first step stores the box, the second sets the same pointer and must keep it, the third
  // destroys it by setting null, and the fourth finds nothing to destroy. The stamp has to change
  // at all four.
  for (GtsSurface* next : {box, box, static_cast<GtsSurface*>(nullptr), static_cast<GtsSurface*>(nullptr)}) {
    f->SetSurface(next);
    EXPECT_NE(f->GetTimeStamp(), stamp);
    stamp = f->GetTimeStamp();
  }
  EXPECT_EQ(s.counter->destroyed[box], 1);  // once, when null replaced it
  EXPECT_EQ(f->GetSurface(), nullptr);
}

TEST(Facets, ACopyAndItsSourceEachDestroyTheirOwnSurface) {
  SurfaceScene s(true);
  {
    // The channels live in an inner block so that their destructors run while the scene and its
    // counting service still exist.
    Daz_Facets source;
    source.SetSurface(s.counter->Adopt(MakeBox(0, 0, 0, 1, 1, 1)));
    Daz_Facets copy(source);
    ASSERT_NE(copy.GetSurface(), nullptr);
    EXPECT_NE(copy.GetSurface(), source.GetSurface());
    EXPECT_EQ(gts_surface_face_number(copy.GetSurface()), 12u);
    Daz_Facets assigned;
    assigned.SetSurface(s.counter->Adopt(MakeBox(0, 0, 0, 3, 3, 3)));
    GtsSurface* old = assigned.GetSurface();
    assigned = source;
    EXPECT_EQ(s.counter->destroyed[old], 1);
    // The volume is that of the source's unit box, not of the larger box held before.
    EXPECT_NEAR(gts_surface_volume(assigned.GetSurface()), 1.0, 1e-12);
    assigned = assigned;
    // Three live surfaces belong to source, copy and assigned; the self-assignment just above must
    // neither add nor destroy one.
    EXPECT_EQ(s.counter->live, 3);
  }
  EXPECT_EQ(s.counter->live, 0);
}

// A derived channel can do its work in GetSurface, so CallChannel must reach the override. Two
// frames give two reads.
TEST(Facets, CallingTheChannelReadsItsSurfaceThroughTheVirtualTable) {
  SurfaceScene s;
  auto* f = new ReadCounter;
  s.scene.Adopt(f, s.plugins.Find(Daz_Facets::TypeGuid())->Type());
  s.scene.Frame({f});
  s.scene.Frame({f});
  EXPECT_EQ(f->reads, 2);
}

TEST(Facets, AChannelMadeBeforeTheServiceFindsItLater) {
  // The test means something only if no service exists at the start, so it stops here otherwise.
  ASSERT_EQ(Daz_GTS::Find(globalEngine), nullptr);
  Daz_Facets f;
  f.SetSurface(nullptr);  // nothing held, no service: nothing to do
  SurfaceScene later(true);
  f.SetSurface(later.counter->Adopt(MakeBox(0, 0, 0, 1, 1, 1)));
  // Locals are destroyed in reverse order, so the channel outlives the scene; its surface has to
  // be released while the service is still there.
  f.SetSurface(nullptr);
  EXPECT_EQ(later.counter->destroys, 1);
  EXPECT_EQ(later.counter->live, 0);
}

}  // namespace
