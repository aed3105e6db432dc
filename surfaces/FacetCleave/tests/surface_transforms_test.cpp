// The split, the boolean channel and the copy through the stand-in host.
#include <gtest/gtest.h>

#include "Daz_FacetBag.h"
#include "Daz_FacetCleave.h"
#include "Daz_FacetCsg.h"
#include "Daz_Facets.h"
#include "GtsTestKit.h"
#include "ScratchFolder.h"

namespace {

using gtstest::FacesOf;
using gtstest::MakeBox;
using gtstest::SurfaceScene;

// These three types are made by id alone; their headers are not included here. The last id is the
// one Daz_FacetClone::TypeGuid returns.
const GUID kPick = {0xEAE0216C, 0x0658, 0x440A, {0xA4, 0x61, 0x6E, 0x89, 0xB9, 0xCE, 0x7E, 0xBF}};
const GUID kMeshToFacets = {0x8407FEFA, 0x2B71, 0x48B2, {0xA0, 0xC1, 0x28, 0x9A, 0x48, 0x39, 0x58, 0x87}};
const GUID kClone = {0x50A505D7, 0xC97C, 0x4E12, {0x8D, 0xDE, 0x6A, 0xE4, 0x25, 0xC7, 0xCD, 0x49}};

// Two boxes' faces in one surface: two shells.
GtsSurface* TwoShells() {
  GtsSurface* s = MakeBox(0, 0, 0, 1, 1, 1);
  GtsSurface* other = MakeBox(3, 0, 0, 4, 2, 1);
  // The faces now belong to both surfaces, so destroying the second surface below leaves them
  // alive in s. Nothing joins the boxes: they lie 2 apart in x.
  for (GtsFace* f : FacesOf(other)) gts_surface_add_face(s, f);
  gts_object_destroy(GTS_OBJECT(other));
  return s;
}

// A scene with the counting service, plus makers for the channels under test. Surfaces built by
// hand go through counter->Adopt before a channel takes them, so that the live and destroy counts
// include them.
struct TransformScene : SurfaceScene {
  TransformScene() : SurfaceScene(true) {}
  Daz_Facets* Holding(GtsSurface* s) {
    auto* f = static_cast<Daz_Facets*>(Make(Daz_Facets::TypeGuid()));
    if (s) f->SetSurface(counter->Adopt(s));
    return f;
  }
  Daz_FacetBag* Bag() { return static_cast<Daz_FacetBag*>(Make(Daz_FacetBag::TypeGuid())); }
  R3o_Channel* Split(R3o_Channel* source, Daz_FacetBag* out) {
    R3o_Channel* split = Make(Daz_FacetCleave::TypeGuid());
    split->SetChild(source, 0);
    split->SetChild(out, 1);
    return split;
  }
  Daz_FacetCsg* Csg(R3o_Channel* a, R3o_Channel* b, BooleanOperation op) {
    auto* csg = static_cast<Daz_FacetCsg*>(Make(Daz_FacetCsg::TypeGuid()));
    csg->SetChild(a, 0);
    csg->SetChild(b, 1);
    csg->SetOperation(op);
    return csg;
  }
  GtsSurface* Next(Daz_Facets* f) {
    // The boolean answers from its held surface within a pass, so a new pass is needed to see a
    // change.
    globalEngine->BeginRenderPass();
    return f->GetSurface();
  }
};

// Copies the pointers only; the collection still owns the surfaces, so the list must not be
// followed after a Clear.
std::vector<GtsSurface*> Held(Daz_FacetBag* bag) {
  std::vector<GtsSurface*> out;
  for (unsigned i = 0; i < bag->GetSize(); ++i) out.push_back(bag->GetSurface(i));
  return out;
}

TEST(SurfaceTransforms, RegistrationAndLinks) {
  TransformScene s;
  struct Case {
    GUID type;
    const char* name;
    std::vector<std::string> links;
    std::vector<GUID> deps;
  } cases[] = {
      {Daz_FacetCleave::TypeGuid(), "Tessel Surface Split", {"Surface", "Collection (out)"},
       {Daz_Facets::TypeGuid(), Daz_FacetBag::TypeGuid()}},
      {Daz_FacetCsg::TypeGuid(), "Tessel Boolean Operation", {"First surface", "Second surface"}, {HostTypes::Value}},
      {kClone, "Tessel Surface Copy", {"Source", "Target (out)"}, {Daz_GTS::TypeGuid(), Daz_Facets::TypeGuid()}},
  };
  for (const Case& c : cases) {
    R3o_Channel* channel = s.Make(c.type);
    EXPECT_STREQ(channel->GetChannelType()->name, c.name);
    std::vector<std::string> links;
    for (int i = 0; i < channel->GetChildCount(); ++i) links.push_back(channel->GetChildCreateType(i)->linkName);
    EXPECT_EQ(links, c.links);
    R3o_List deps;
    channel->DoDependencyInit(&deps);
    EXPECT_EQ(deps.typeDependencies, c.deps) << c.name;
  }
  // The copy's target is the one link here built with the extra true argument.
  EXPECT_EQ(s.Make(kClone)->GetChildCreateType(1)->flag2, 1);
  EXPECT_EQ(Daz_FacetCleave::GTS_FACE_PASSED, 4u);
}

TEST(SurfaceTransforms, SplitPiecesByFaceTable) {
  struct Case {
    const char* what;
    GtsSurface* (*make)();
    unsigned pieces, empty, faces;
  } cases[] = {
      {"one shell", [] { return MakeBox(0, 0, 0, 1, 1, 1); }, 1, 0, 12},
      {"two shells", TwoShells, 2, 0, 24},
      // A flipped face disagrees with its three neighbours and they with it: four faces in no
      // piece, each of them starting an empty one.
      {"a flipped face",
       [] {
         GtsSurface* s = MakeBox(0, 0, 0, 1, 1, 1);
         // Of the 12 faces, 8 stay compatible and connected, so the fill gives one piece of 8 and
         // four empty ones: 5 pieces in all.
         gts_triangle_revert(GTS_TRIANGLE(FacesOf(s)[0]));
         return s;
       },
       5, 4, 8},
  };
  for (const Case& c : cases) {
    TransformScene s;
    GtsSurface* source = c.make();
    Daz_Facets* holder = s.Holding(source);
    Daz_FacetBag* bag = s.Bag();
    s.scene.Frame({s.Split(holder, bag)});
    unsigned empty = 0, faces = 0;
    for (GtsSurface* piece : Held(bag)) {
      empty += gts_surface_face_number(piece) == 0;
      faces += gts_surface_face_number(piece);
      if (gts_surface_face_number(piece)) {
        EXPECT_TRUE(gts_surface_is_orientable(piece)) << c.what;
      }
    }
    EXPECT_EQ(bag->GetSize(), c.pieces) << c.what;
    EXPECT_EQ(empty, c.empty) << c.what;
    EXPECT_EQ(faces, c.faces) << c.what;
    // A mark left on the source's faces would make a later split pass over them.
    for (GtsFace* f : FacesOf(source)) EXPECT_EQ(GTS_OBJECT(f)->flags & Daz_FacetCleave::GTS_FACE_PASSED, 0u);
  }
}

TEST(SurfaceTransforms, UnchangedInputsLeaveTheSamePiecesAndAChangeSplitsAgain) {
  TransformScene s;
  Daz_Facets* holder = s.Holding(TwoShells());
  Daz_FacetBag* bag = s.Bag();
  R3o_Channel* split = s.Split(holder, bag);
  s.scene.Frame({split});
  const std::vector<GtsSurface*> pieces = Held(bag);
  const DWORD stamp = bag->GetTimeStamp();
  // Stopped by the render count; the frame after it is a new pass and is stopped by the equal
  // stamps instead.
  split->CallChannel();  // the same pass
  s.scene.Frame({split});
  EXPECT_EQ(Held(bag), pieces);
  EXPECT_EQ(bag->GetTimeStamp(), stamp);
  holder->SetSurface(s.counter->Adopt(MakeBox(0, 0, 0, 1, 1, 1)));
  s.scene.Frame({split});
  EXPECT_EQ(bag->GetSize(), 1u);
  // No surface empties the collection.
  holder->SetSurface(nullptr);
  s.scene.Frame({split});
  EXPECT_EQ(bag->GetSize(), 0u);
  // Both sources and the three pieces made from them are gone: the collection destroyed its pieces
  // when cleared, the holder its surface when given another.
  EXPECT_EQ(s.counter->live, 0);
}

TEST(SurfaceTransforms, ASplitOfAPieceOfItsOwnCollectionStopsWithOneMessage) {
  TransformScene s;
  Daz_FacetBag* bag = s.Bag();
  bag->AddSurface(s.counter->Adopt(TwoShells()));
  auto* pick = static_cast<Daz_Facets*>(s.Make(kPick));
  pick->SetChild(bag, 0);
  // Index 0 picks the collection's one surface, so the split's source is a surface that its output
  // owns.
  pick->SetChild(s.Value(0), 1);
  R3o_Channel* split = s.Split(pick, bag);
  globalEngine->ClearDebugMessages();
  for (int i = 0; i < 3; ++i) s.scene.Frame({split});
  // The first pass stores both stamps along with the message, so the two later passes end at the
  // stamp comparison.
  EXPECT_EQ(globalEngine->GetDebugMessages(1).size(), 1u);
  ASSERT_EQ(bag->GetSize(), 1u);
  EXPECT_EQ(gts_surface_face_number(bag->GetSurface(0)), 24u);
  EXPECT_EQ(s.counter->destroys, 0);
}

TEST(SurfaceTransforms, BooleanOfTwoBoxesAndItsInputs) {
  TransformScene s;
  Daz_Facets* a = s.Holding(MakeBox(0, 0, 0, 1, 1, 1));
  Daz_Facets* b = s.Holding(MakeBox(0.5, 0.25, 0.25, 1.5, 0.75, 0.75));
  Daz_FacetCsg* csg = s.Csg(a, b, BooleanUnion);
  // The boxes hold 1 and 1 x 0.5 x 0.5 = 0.25 and overlap in 0.5 x 0.5 x 0.5 = 0.125, so the union
  // is 1 + 0.25 - 0.125 = 1.125.
  EXPECT_NEAR(gts_surface_volume(s.Next(csg)), 1.125, 1e-9);
  EXPECT_EQ(s.counter->booleans, 1);
  s.Next(csg);
  EXPECT_EQ(s.counter->booleans, 1);
  csg->SetOperation(BooleanIntersection);
  EXPECT_NEAR(gts_surface_volume(s.Next(csg)), 0.125, 1e-9);
  // Choosing the operation already in force doesn't mark a change, so the count stays at 2.
  csg->SetOperation(BooleanIntersection);
  s.Next(csg);
  EXPECT_EQ(s.counter->booleans, 2);
  EXPECT_EQ(s.counter->live, 3);  // two inputs and one result: the old result destroyed
  // The same channel on both inputs, or one input missing: no surface.
  csg->SetChild(a, 1);
  EXPECT_EQ(s.Next(csg), nullptr);
  csg->SetChild(nullptr, 1);
  EXPECT_EQ(s.Next(csg), nullptr);
  csg->SetChild(b, 1);
  // The two failures zeroed the stored stamps, so the unchanged inputs are combined again.
  EXPECT_NE(s.Next(csg), nullptr);
  globalEngine->ClearDebugMessages();
  csg->SetSurface(nullptr);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "Can't set surface.");
}

TEST(SurfaceTransforms, APieceLentByAPickFeedsTheBoolean) {
  TransformScene s;
  Daz_Facets* holder = s.Holding(TwoShells());
  Daz_FacetBag* bag = s.Bag();
  R3o_Channel* split = s.Split(holder, bag);
  auto* pick = static_cast<Daz_Facets*>(s.Make(kPick));
  pick->SetChild(bag, 0);
  Daz_FloatChannel* index = s.Value(0);
  pick->SetChild(index, 1);
  Daz_Facets* cutter = s.Holding(MakeBox(-1, -1, 0.5, 5, 3, 2));  // the upper half of both shells
  Daz_FacetCsg* csg = s.Csg(pick, cutter, BooleanFirstMinusSecond);
  // The split comes first, because the pick lends the boolean a piece that the split has to have
  // put in the collection.
  s.scene.Frame({split, csg});
  GtsSurface* lower = csg->GetSurface();
  ASSERT_NE(lower, nullptr);
  // Measured now, because the next boolean's result replaces this surface and destroys it.
  const double v0 = gts_surface_volume(lower);
  index->SetFloat(1);
  s.scene.Frame({split, csg});
  // Which shell comes first in the collection depends on the order of the faces, so the volumes
  // are compared by size, not by index.
  const double v1 = gts_surface_volume(csg->GetSurface());
  // One shell is the unit box, the other 1 x 2 x 1: their lower halves.
  EXPECT_NEAR(std::min(v0, v1), 0.5, 1e-9);
  EXPECT_NEAR(std::max(v0, v1), 1.0, 1e-9);
}

TEST(SurfaceTransforms, TheOperationIsSavedAndAnUnknownOneGivesNoSurface) {
  const std::string path = channelstest::ScratchPath("csg.r3o");
  // 2 is in the operation table and 7 is outside it; both have to come back from the file
  // unchanged.
  for (int32_t op : {2, 7}) {
    {
      TransformScene s;
      Daz_Facets* a = s.Holding(nullptr);
      Daz_Facets* b = s.Holding(nullptr);
      s.Csg(a, b, static_cast<BooleanOperation>(op));
      std::string error;
      ASSERT_TRUE(s.scene.Save(path, error)) << error;
    }
    TransformScene s;
    // Leaves the loading scene without a service until the counting one is adopted below.
    s.scene.DeleteChannel(s.service);
    std::string error;
    ASSERT_TRUE(s.scene.Load(path, error)) << error;
    Daz_FacetCsg* csg = nullptr;
    std::vector<Daz_Facets*> inputs;
    for (R3o_Channel* c : s.scene.Channels()) {
      if (c->GetChannelType()->typeGuid == Daz_FacetCsg::TypeGuid()) csg = static_cast<Daz_FacetCsg*>(c);
      if (c->GetChannelType()->typeGuid == Daz_Facets::TypeGuid()) inputs.push_back(static_cast<Daz_Facets*>(c));
    }
    ASSERT_NE(csg, nullptr);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(csg->GetOperation(), op);
    // Loaded after the service the scene file lacks: a counting service joins now.
    auto* counter = new gtstest::CountingGts;
    s.scene.Adopt(counter, s.plugins.Find(Daz_GTS::TypeGuid())->Type());
    // Scene order has to match link order here: second minus first is 0.25 - 0.125 = 0.125, but
    // with the inputs swapped it would be 1 - 0.125 = 0.875.
    inputs[0]->SetSurface(counter->Adopt(MakeBox(0, 0, 0, 1, 1, 1)));
    inputs[1]->SetSurface(counter->Adopt(MakeBox(0.5, 0.25, 0.25, 1.5, 0.75, 0.75)));
    GtsSurface* result = s.Next(csg);
    if (op == 2) {
      ASSERT_NE(result, nullptr);
      EXPECT_NEAR(gts_surface_volume(result), 0.125, 1e-9);  // second minus first
    } else {
      EXPECT_EQ(result, nullptr);
      // The table check comes before the service is asked, so not even a failed boolean is
      // counted.
      EXPECT_EQ(counter->booleans, 0);
    }
  }
}

TEST(SurfaceTransforms, CopiesEveryPassAndARefusedCopyIsDestroyed) {
  TransformScene s;
  Daz_Facets* source = s.Holding(MakeBox(0, 0, 0, 1, 1, 1));
  Daz_Facets* target = s.Holding(nullptr);
  R3o_Channel* clone = s.Make(kClone);
  clone->SetChild(source, 0);
  clone->SetChild(target, 1);
  for (int i = 0; i < 3; ++i) {
    s.scene.Frame({clone});
    ASSERT_NE(target->GetSurface(), nullptr);
    EXPECT_NE(target->GetSurface(), source->GetSurface());
    EXPECT_NEAR(gts_surface_volume(target->GetSurface()), 1.0, 1e-12);
  }
  // The source did not change, yet each of the three passes made a copy; each new one replaced the
  // last, leaving the source and one copy alive.
  EXPECT_EQ(s.counter->copies, 3);
  EXPECT_EQ(s.counter->live, 2);
  source->SetSurface(nullptr);
  s.scene.Frame({clone});
  EXPECT_EQ(target->GetSurface(), nullptr);
  // A target that refuses surfaces: the copy made for it does not outlive the pass.
  source->SetSurface(s.counter->Adopt(MakeBox(0, 0, 0, 1, 1, 1)));
  R3o_Channel* refusing = s.Make(kMeshToFacets);
  clone->SetChild(refusing, 1);
  const int live = s.counter->live;
  globalEngine->ClearDebugMessages();
  for (int i = 0; i < 3; ++i) s.scene.Frame({clone});
  EXPECT_EQ(s.counter->live, live);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "Can't set surface.");
}

}  // namespace
