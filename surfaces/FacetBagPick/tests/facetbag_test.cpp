// The surface collection and the collection pick through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Daz_FacetBag.h"
#include "Daz_Facets.h"
#include "GtsTestKit.h"

namespace {

using gtstest::MakeBox;
using gtstest::SurfaceScene;

// Spelled out because the pick's header is not included here: the test makes the pick by type and
// uses it through Daz_Facets.
const GUID kPick = {0xEAE0216C, 0x0658, 0x440A, {0xA4, 0x61, 0x6E, 0x89, 0xB9, 0xCE, 0x7E, 0xBF}};

// A collection of n boxes of volumes 1 .. n, its size on a value channel, and a pick of it.
struct BagScene : SurfaceScene {
  explicit BagScene(int n) : SurfaceScene(true) {
    bag = static_cast<Daz_FacetBag*>(Make(Daz_FacetBag::TypeGuid()));
    // No list can have the size -1, so this marker shows whether a size was published. It is
    // linked before the boxes are added, so each AddSurface writes to it.
    size = Value(-1);
    EXPECT_TRUE(bag->SetChild(size, 0));
    // The surface at index i has volume i + 1, so a volume tells which one was lent: volume 3 is
    // index 2.
    for (int i = 0; i < n; ++i) bag->AddSurface(Box(i + 1));
    pick = static_cast<Daz_Facets*>(Make(kPick));
    index = Value(0);
    EXPECT_TRUE(pick->SetChild(bag, 0));
    EXPECT_TRUE(pick->SetChild(index, 1));
  }
  GtsSurface* Box(double volume) { return counter->Adopt(MakeBox(0, 0, 0, volume, 1, 1)); }
  // The pick's surface in a new pass.
  GtsSurface* Next() {
    // Without a new pass the pick would not read a changed index.
    globalEngine->BeginRenderPass();
    return pick->GetSurface();
  }

  Daz_FacetBag* bag;
  Daz_FloatChannel* size;
  Daz_Facets* pick;
  Daz_FloatChannel* index;
};

TEST(FacetBag, RegistrationLinksAndDependencies) {
  BagScene s(0);
  EXPECT_STREQ(s.bag->GetChannelType()->name, "Tessel Collection");
  const ChildCreation* out = s.bag->GetChildCreateType(0);
  EXPECT_STREQ(out->linkName, "Size (out)");
  EXPECT_EQ(out->flag2, 1);
  EXPECT_EQ(out->acceptedType.typeGuid, HostTypes::Value);
  R3o_List deps;
  s.bag->DoDependencyInit(&deps);
  EXPECT_EQ(deps.libraryDependencies,
            (std::vector<std::string>{"libglib-2.0-0.dll", "iconv.dll", "intl.dll", "gts-0.7.6.dll"}));
  // The vectors compare in order, so reordering the calls in DoDependencyInit fails here too.
  EXPECT_EQ(deps.typeDependencies, (std::vector<GUID>{HostTypes::Value, Daz_GTS::TypeGuid()}));

  EXPECT_STREQ(s.pick->GetChannelType()->name, "Tessel Collection GetSurface");
  EXPECT_EQ(s.pick->GetChannelType()->baseGuid, Daz_Facets::TypeGuid());
  EXPECT_STREQ(s.pick->GetChildCreateType(0)->linkName, "Collection");
  EXPECT_STREQ(s.pick->GetChildCreateType(1)->linkName, "Index");
  EXPECT_FALSE(s.pick->AcceptsChild(0, s.size));
  R3o_List pickDeps;
  s.pick->DoDependencyInit(&pickDeps);
  EXPECT_EQ(pickDeps.typeDependencies, (std::vector<GUID>{Daz_FacetBag::TypeGuid(), HostTypes::Value}));
}

TEST(FacetBag, AddingPublishesTheSizeAndNullChangesNothing) {
  BagScene s(2);
  EXPECT_EQ(s.size->GetFloat(), 2.0f);
  DWORD stamp = s.bag->GetTimeStamp();
  // Puts the marker back: a null that still published would turn it into 2 again.
  s.size->SetFloat(-1);
  s.bag->AddSurface(nullptr);
  EXPECT_EQ(s.bag->GetSize(), 2u);
  EXPECT_EQ(s.bag->GetTimeStamp(), stamp);
  EXPECT_EQ(s.size->GetFloat(), -1.0f);
  EXPECT_EQ(s.bag->GetSurface(2), nullptr);
  // A call publishes the size once per pass.
  s.scene.Frame({s.bag});
  EXPECT_EQ(s.size->GetFloat(), 2.0f);
}

TEST(FacetBag, ClearDestroysEverySurfaceOnceInOrderAndDeletingClears) {
  BagScene s(3);
  // Taken before Clear, as the list cannot give them afterwards. Only the addresses are compared
  // later, since the surfaces are gone by then.
  std::vector<GtsSurface*> held = {s.bag->GetSurface(0), s.bag->GetSurface(1), s.bag->GetSurface(2)};
  DWORD stamp = s.bag->GetTimeStamp();
  s.bag->Clear();
  EXPECT_EQ(s.counter->destroys, 3);
  EXPECT_EQ(s.counter->order, held);  // each once, in list order
  EXPECT_EQ(s.bag->GetSize(), 0u);
  EXPECT_EQ(s.size->GetFloat(), 0.0f);
  EXPECT_NE(s.bag->GetTimeStamp(), stamp);
  // Two new surfaces are left for the destructor, which must destroy both.
  s.bag->AddSurface(s.Box(1));
  s.bag->AddSurface(s.Box(2));
  s.scene.DeleteChannel(s.bag);
  EXPECT_EQ(s.counter->live, 0);
}

// Walks one pick through the indices in turn, with a new pass for each. 2.7 is cut to 2 and lends
// volume 3, as does 2.0; 3 is past the end of three surfaces, and not-a-number fails the
// comparison with zero. The last row shows that the pick lends again after rows that gave nothing.
TEST(FacetBagPick, IndexTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float index;
    int volume;  // of the surface lent, 0 for none
  } cases[] = {{0, 1}, {2.7f, 3}, {2.0f, 3}, {-0.5f, 0}, {-1, 0}, {3, 0}, {1e10f, 0}, {nan, 0}, {1.2f, 2}};
  BagScene s(3);
  for (const Case& c : cases) {
    s.index->SetFloat(c.index);
    GtsSurface* lent = s.Next();
    if (c.volume == 0) {
      EXPECT_EQ(lent, nullptr) << c.index;
    } else {
      ASSERT_NE(lent, nullptr) << c.index;
      EXPECT_NEAR(gts_surface_volume(lent), c.volume, 1e-12) << c.index;
    }
  }
  // Lending and withdrawing surfaces must not destroy any.
  EXPECT_EQ(s.counter->destroys, 0);
}

TEST(FacetBagPick, OnlyAChangedIndexLendsAnewAndOnePassLendsOnce) {
  BagScene s(3);
  GtsSurface* first = s.Next();
  DWORD stamp = s.pick->GetTimeStamp();
  EXPECT_EQ(s.Next(), first);
  EXPECT_EQ(s.pick->GetTimeStamp(), stamp);  // nothing changed
  s.index->SetFloat(1);
  GtsSurface* second = s.Next();
  EXPECT_NE(second, first);
  EXPECT_NE(s.pick->GetTimeStamp(), stamp);
  // Within one pass the index is read once.
  s.index->SetFloat(2);
  // The index moved but the collection's stamp did not, so within the pass the pick keeps what it
  // lent.
  EXPECT_EQ(s.pick->GetSurface(), second);
  EXPECT_EQ(s.Next(), s.bag->GetSurface(2));
}

TEST(FacetBagPick, ACollectionRefilledWithinThePassIsReadAnew) {
  BagScene s(2);
  s.index->SetFloat(1);
  EXPECT_NE(s.Next(), nullptr);
  // Clear moves the collection's stamp, which makes GetSurface pick again in the same pass.
  s.bag->Clear();
  EXPECT_EQ(s.pick->GetSurface(), nullptr);  // same pass, never the destroyed surface
  s.bag->AddSurface(s.Box(5));
  EXPECT_EQ(s.pick->GetSurface(), nullptr);  // one surface: index 1 is past the end
  s.bag->AddSurface(s.Box(6));
  // Index 1 now finds the second surface, the box of volume 6.
  GtsSurface* lent = s.pick->GetSurface();
  ASSERT_NE(lent, nullptr);
  EXPECT_NEAR(gts_surface_volume(lent), 6.0, 1e-12);
}

TEST(FacetBagPick, MissingLinksLendNothingAndSettingIsRefused) {
  BagScene s(2);
  ASSERT_NE(s.Next(), nullptr);
  s.pick->SetChild(nullptr, 1);
  EXPECT_EQ(s.Next(), nullptr);
  // The index is linked again first, so the next null can come only from the missing collection.
  s.pick->SetChild(s.index, 1);
  s.pick->SetChild(nullptr, 0);
  EXPECT_EQ(s.Next(), nullptr);
  globalEngine->ClearDebugMessages();
  GtsSurface* box = s.Box(1);
  s.pick->SetSurface(box);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "Can't set surface.");
  EXPECT_EQ(s.pick->GetSurface(), nullptr);
  // The refused box was taken by nobody, so the test destroys it itself.
  s.service->DestroySurface(box);
}

TEST(FacetBagPick, DeletingThePickLeavesTheSurfaceInTheCollection) {
  BagScene s(2);
  GtsSurface* lent = s.Next();
  ASSERT_NE(lent, nullptr);
  s.scene.DeleteChannel(s.pick);
  EXPECT_EQ(s.counter->destroys, 0);
  EXPECT_EQ(s.bag->GetSurface(0), lent);
  // Reading the volume shows that the surface is still usable, not just that its address is in the
  // list.
  EXPECT_NEAR(gts_surface_volume(lent), 1.0, 1e-12);
}

}  // namespace
