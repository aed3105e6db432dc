// Ship motion commands through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "CTidewellData.h"
#include "Daz_BuoyBlock.h"
#include "HullMotion.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

class HullScene : public ::testing::Test {
 protected:
  HullScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/HullMotion.so", error)) << error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/BuoyBlock.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
  }
  HullMotion* Command(const char* mode) {
    auto* c = dynamic_cast<HullMotion*>(scene->CreateChannel("HullMotion"));
    EXPECT_EQ(c->CCI_SetMode(mode), 0);
    return c;
  }
  Daz_FloatChannel* Val(R3o_Channel* parent, int link, float v) {
    auto* c = dynamic_cast<Daz_FloatChannel*>(scene->CreateChannel("Value"));
    c->SetFloat(v);
    parent->SetChild(c, link);
    return c;
  }
  Daz_VectorChannel* Vec(R3o_Channel* parent, int link, D3DXVECTOR3 v) {
    auto* c = dynamic_cast<Daz_VectorChannel*>(scene->CreateChannel("Value Vector"));
    c->SetVector(v);
    parent->SetChild(c, link);
    return c;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

TEST_F(HullScene, CommandsAndTheirLinks) {
  HullMotion* c = Command("Buoyancy");
  EXPECT_STREQ(c->GetChannelName(), "HULL_Buoyancy");
  ASSERT_EQ(c->GetChildCount(), 3);
  EXPECT_STREQ(c->GetChildCreateType(0)->linkName, "Buoy Block");
  EXPECT_EQ(c->GetChildCreateType(0)->acceptedType.typeGuid, Daz_BuoyBlock::TypeGuid());
  EXPECT_EQ(c->GetChildCreateType(2)->createIndex, 2);
  struct Case {
    const char* mode;
    int links;
    const char* last;
  } cases[] = {{"Wetted Surface Area", 6, "Center of WaveForceDown"},
               {"Inelastic Anchor Force", 5, "out: Anchor force"},
               {"Elastic Rope", 14, "out: Force on Object 1"},
               {"CPP Propulsion update", 20, "elapsedTime"},
               {"UndefinedMode", 0, nullptr}};
  for (const Case& k : cases) {
    if (std::string(k.mode) == "UndefinedMode") {
      auto* h = dynamic_cast<HullMotion*>(scene->CreateChannel("HullMotion"));
      EXPECT_EQ(h->CCI_SetMode(k.mode), 1) << "entry 0 is never selected";
      EXPECT_EQ(h->GetChildCount(), 0);
      continue;
    }
    HullMotion* h = Command(k.mode);
    ASSERT_EQ(h->GetChildCount(), k.links) << k.mode;
    EXPECT_STREQ(h->GetChildCreateType(k.links - 1)->linkName, k.last);
  }
}

TEST_F(HullScene, AnchorAndRope) {
  struct Anchor {
    const char* what;
    D3DXVECTOR3 a, s;
    float length;
    D3DXVECTOR3 force;
  } anchors[] = {{"straight up", {0, 0, 0}, {0, 10, 0}, 10, {0, -10.0f / 10 * 10 * 2 * 9.81f, 0}},
                 {"below", {0, 0, 0}, {3, -5, 0}, 10, {0, 0, 0}},
                 {"taut", {0, 0, 0}, {30, 40, 0}, 1, {0, 0, 0}}};
  for (const Anchor& k : anchors) {
    SCOPED_TRACE(k.what);
    HullMotion* c = Command("Inelastic Anchor Force");
    Vec(c, 0, k.a);
    Vec(c, 1, k.s);
    Val(c, 2, k.length);
    Val(c, 3, 2);
    Daz_VectorChannel* out = Vec(c, 4, {9, 9, 9});
    c->CallChannel();
    if (std::string(k.what) == "taut") {
      // Taut chain: L = 50, pulling from S toward the anchor.
      EXPECT_LT(out->GetVector().x, 0.0f);
      EXPECT_LT(out->GetVector().y, 0.0f);
      continue;
    }
    EXPECT_NEAR(out->GetVector().x, k.force.x, 1e-3f);
    EXPECT_NEAR(out->GetVector().y, k.force.y, 1e-3f);
    EXPECT_NEAR(out->GetVector().z, k.force.z, 1e-3f);
    EXPECT_EQ(c->GetFloat(), 0.0f) << "the call never sets the value";
  }
  struct Rope {
    const char* what;
    float length, elasticity;
    D3DXVECTOR3 v1;  // object 1's velocity; object 1 at x = 10, object 2 at 0
    float magnitude;
  } ropes[] = {{"approaching", 9, 5, {-1, 0, 0}, 0},
               {"at rest", 9, 5, {0, 0, 0}, std::fmin(2 * 0.2f / 0.5f, 5 * 1.0f)},       // k = 0.2: f = 1
               {"stretched far", 0.5f, 0.475f, {0, 0, 0}, std::fmin(2 * 0.2f / 0.5f, 5 * 10.0f)},  // k = 20: f = 10
               {"k = 0.2, pulling apart", 9, 5, {3, 0, 0}, std::fmin(2 * 3.2f / 0.5f, 5 * 1.0f)}};
  for (const Rope& k : ropes) {
    SCOPED_TRACE(k.what);
    HullMotion* c = Command("Elastic Rope");
    Vec(c, 0, {10, 0, 0});
    Vec(c, 1, {0, 0, 0});
    Val(c, 2, k.length);
    Val(c, 3, k.elasticity);
    Val(c, 4, 2);
    Val(c, 5, 3);
    Vec(c, 6, {10, 0, 0});
    Vec(c, 7, {0, 0, 0});
    Vec(c, 8, k.v1);
    Val(c, 12, 0.5f);
    Daz_VectorChannel* out = Vec(c, 13, {9, 9, 9});
    c->CallChannel();
    EXPECT_NEAR(out->GetVector().x, -k.magnitude, 1e-4f);
    EXPECT_EQ(out->GetVector().y, 0.0f);
  }
}

TEST_F(HullScene, Propeller) {
  struct Case {
    const char* what;
    float rpm, pitch, dir, target, advance;
    float rpmOut, dirOut, slip;
    bool negativeThrust;
  } cases[] = {
      {"at target", 100, 1, 1, 100, 0, 100, 1, 1, false},
      {"at rest", 0, 0, 0, 0, 2, 0, 0, 1 - 2 / 0.01f, true},
      {"nP below Va", 60, 1, 1, 60, 5, 60, 1, 1 - 5.0f / 1.0f, true},
      {"speeding up", 50, 1, 1, 100, 0, 60, 1, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HullMotion* c = Command("CPP Propulsion update");
    std::vector<Daz_FloatChannel*> v(20);
    const float inputs[20] = {k.rpm, k.pitch, k.dir, 0, 0, k.target, 10, 20, 20, 0, 1, 2, 0, k.pitch, 1, 1,
                              0.5f, k.advance, 0.25f, 0.5f};
    for (int i = 0; i < 20; ++i) v[i] = Val(c, i, inputs[i]);
    c->CallChannel();
    EXPECT_FLOAT_EQ(v[0]->GetFloat(), k.rpmOut);
    EXPECT_FLOAT_EQ(v[2]->GetFloat(), k.dirOut);
    EXPECT_FLOAT_EQ(v[4]->GetFloat(), k.slip);
    const float n = k.rpmOut / 60.0f;
    const float thrust = 0.5f * n * n * 999.0f * 16.0f;
    EXPECT_FLOAT_EQ(v[3]->GetFloat(), k.negativeThrust ? -thrust * 0.25f : thrust);
  }
  EXPECT_EQ(HullMotion::RateLimit(0, 100, 10, -5, 1), -10.0f) << "the idle floor, -I for 0";
  EXPECT_EQ(HullMotion::RateLimit(95, 100, 10, 20, 1), 100.0f) << "held at the target";
}

TEST_F(HullScene, BuoyancyAndWettedSurfaceReadTheBox) {
  CTidewellData::SetFlat(0.0f);
  auto* box = dynamic_cast<Daz_BuoyBlock*>(scene->CreateChannel("BuoyBlock"));
  HullMotion* buoyancy = Command("Buoyancy");
  HullMotion* wetted = Command("Wetted Surface Area");
  buoyancy->SetChild(box, 0);
  wetted->SetChild(box, 0);
  Daz_FloatChannel* volume = Val(buoyancy, 1, -1);
  Daz_VectorChannel* centre = Vec(buoyancy, 2, {9, 9, 9});
  Daz_FloatChannel* area = Val(wetted, 1, -1);
  // Before the box's first water step: zeros.
  buoyancy->CallChannel();
  wetted->CallChannel();
  EXPECT_EQ(volume->GetFloat(), 0.0f);
  EXPECT_EQ(area->GetFloat(), 0.0f);
  auto* motion = dynamic_cast<Daz_MatrixChannel*>(scene->CreateChannel("Matrix"));
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  m._11 = 10, m._22 = 4, m._33 = 20;
  motion->SetMatrix(m);
  box->SetChild(motion, 0);
  for (int link : {1, 2, 3, 7, 8}) box->SetChild(scene->CreateChannel("Value Vector"), link);
  for (int link : {5, 6}) box->SetChild(scene->CreateChannel("Value"), link);
  Val(box, 9, 9);
  box->CallChannel();
  buoyancy->CallChannel();
  wetted->CallChannel();
  EXPECT_NEAR(volume->GetFloat(), 400.0f, 0.01f);
  EXPECT_NEAR(centre->GetVector().y, -1.0f, 1e-4f);
  EXPECT_NEAR(area->GetFloat(), 200.0f + 60 * 2, 0.01f);
  // Without the area link nothing happens.
  wetted->SetChild(nullptr, 1);
  area->SetFloat(-1);
  wetted->CallChannel();
  EXPECT_EQ(area->GetFloat(), -1.0f);
}

TEST_F(HullScene, SavedAndLoadedWithTheDoubledHostData) {
  HullMotion* c = Command("Inelastic Anchor Force");
  Vec(c, 0, {1, 2, 3});
  std::string path = channelstest::ScratchPath("hull.scene"), error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  ASSERT_TRUE(scene->Load(path, error)) << error;
  auto* loaded = dynamic_cast<HullMotion*>(scene->FindByName("HULL_Inelastic Anchor Force"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsCurrMode("Inelastic Anchor Force"));
  ASSERT_EQ(loaded->GetChildCount(), 5);
  ASSERT_NE(loaded->GetChild(0), nullptr);
  EXPECT_EQ(dynamic_cast<Daz_VectorChannel*>(loaded->GetChild(0))->GetVector().z, 3.0f);
}

}  // namespace
