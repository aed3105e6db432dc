// Ship motion commands through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "CTidewellData.h"
#include "Daz_BuoyBlock.h"
#include "FileIO.h"
#include "HullMotion.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

// Loads the command and box plug-ins into a fresh scene for each test, so that channels are
// created by name as the host does and no state carries over between tests.
class HullScene : public ::testing::Test {
 protected:
  HullScene() {
    // Uses EXPECT because a constructor can't hold the ASSERT macros, which return from the
    // function. A failed load is therefore reported with its error, and the test body still runs.
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/HullMotion.so", error)) << error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/BuoyBlock.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
  }
  // Sets the mode before handing the channel out, since the links that the tests attach children
  // to exist only once a mode is chosen. CCI_SetMode returns 0 when it accepts the name.
  HullMotion* Command(const char* mode) {
    auto* c = dynamic_cast<HullMotion*>(scene->CreateChannel("HullMotion"));
    EXPECT_EQ(c->CCI_SetMode(mode), 0);
    return c;
  }
  // Creates a number channel, attaches it at the given link and returns it, so the same helper
  // serves for inputs and for outputs that are read after the call. Vec does the same for vectors.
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

  // Declared before scene because members are destroyed in reverse order: the scene holds a
  // pointer to the registry and must go first.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

// Pins down the link layout of the five commands: count, order, name and accepted type. The
// command methods address links by bare number, so a shifted link would feed a wrong input without
// any compile error.
TEST_F(HullScene, CommandsAndTheirLinks) {
  HullMotion* c = Command("Buoyancy");
  EXPECT_STREQ(c->GetChannelName(), "HULL_Buoyancy");
  const GUID value = HostTypes::Value, vector = HostTypes::ValueVector, box = Daz_BuoyBlock::TypeGuid();
  struct Link {
    const char* name;
    GUID type;
  };
  // Builds the list for the propeller command, where all links take a number, so the type need not
  // be repeated 20 times.
  auto values = [&](std::initializer_list<const char*> names) {
    std::vector<Link> out;
    for (const char* n : names) out.push_back({n, value});
    return out;
  };
  struct Case {
    const char* mode;
    std::vector<Link> links;
  } cases[] = {
      {"Wetted Surface Area",
       {{"Buoy Block", box},
        {"Area", value},
        {"WaveForceUp", value},
        {"Center of WaveForceUp", vector},
        {"WaveForceDown", value},
        {"Center of WaveForceDown", vector}}},
      {"Buoyancy", {{"Buoy Block", box}, {"Displaced Volume", value}, {"Center of Buoyancy", vector}}},
      {"Inelastic Anchor Force",
       {{"Anchor point", vector},
        {"Suspension point", vector},
        {"Chain length (m)", value},
        {"Chain weight per unit (kg/m)", value},
        {"out: Anchor force", vector}}},
      {"Elastic Rope",
       {{"Connection Point1", vector},
        {"Connection Point2", vector},
        {"Rope Length", value},
        {"Rope Elasticity", value},
        {"Mass Object 1", value},
        {"Mass Object 2", value},
        {"Position Object 1", vector},
        {"Position Object 2", vector},
        {"Velocity Object 1", vector},
        {"Velocity Object 2", vector},
        {"Angular Velocity Object 1", vector},
        {"Angular Velocity Object 2", vector},
        {"Elapsed Time", value},
        {"out: Force on Object 1", vector}}},
      {"CPP Propulsion update",
       values({"RPM", "Pitch", "EngineDir", "Thrust", "SlipRatio", "TargetRPM", "IdleRPM", "RPMInc", "RPMDec",
               "Reversible", "GearRatio", "Diameter", "WakeFraction", "targetPitch", "PitchInc", "PitchDec",
               "ThrustCoefficient", "AdvanceVelocity", "ReverseThrustMultiplier", "elapsedTime"})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    HullMotion* h = Command(k.mode);
    // Stops the test on a wrong count, because the loop below would otherwise ask for links that
    // don't exist.
    ASSERT_EQ(h->GetChildCount(), static_cast<int>(k.links.size()));
    for (size_t i = 0; i < k.links.size(); ++i) {
      const ChildCreation* link = h->GetChildCreateType(static_cast<int>(i));
      EXPECT_STREQ(link->linkName, k.links[i].name);
      EXPECT_EQ(link->acceptedType.typeGuid, k.links[i].type) << k.links[i].name;
      // Shows that the running index was advanced for each link, so the creation index agrees with
      // the position in the list.
      EXPECT_EQ(link->createIndex, static_cast<int>(i)) << k.links[i].name;
    }
  }
  // A channel with no mode set: selecting the placeholder is refused with 1, and the channel stays
  // without links.
  auto* h = dynamic_cast<HullMotion*>(scene->CreateChannel("HullMotion"));
  EXPECT_STREQ(h->GetModeName(0), "UndefinedMode");
  EXPECT_EQ(h->CCI_SetMode("UndefinedMode"), 1) << "entry 0 is never selected";
  EXPECT_EQ(h->GetChildCount(), 0);
}

// Checks both force commands against values worked out by hand, with at least one case for each
// branch of the formulas.
TEST_F(HullScene, AnchorAndRope) {
  // The weight per unit is 2 throughout. For "straight up", h is 0 and s is 10, so m and o are 0
  // and t is 10, which leaves a purely downward 10 * 2 * 9.81 = 196.2.
  struct Anchor {
    const char* what;
    D3DXVECTOR3 a, s;
    float length;
    D3DXVECTOR3 force;
  } anchors[] = {{"straight up", {0, 0, 0}, {0, 10, 0}, 10, {0, -10.0f / 10 * 10 * 2 * 9.81f, 0}},
                 {"below", {0, 0, 0}, {3, -5, 0}, 10, {0, 0, 0}},
                 // L becomes 50: h 30, s 20, m 30, o 0, t 50; from S to the anchor.
                 {"taut", {0, 0, 0}, {30, 40, 0}, 1, {-735.75f, -981.0f, 0}},
                 // h 10, s 9, m 1.0556, o 4.4722, t 11.4261; toward (0, 0, 4.4722) off the anchor.
                 {"slack, some of it lying", {1, 2, 3}, {1, 12, 13}, 19, {0, -224.181f, -123.922f}},
                 // m below 0 is 0: o 5, t 11.1803, toward (5, 0, 0).
                 {"slack, hanging", {0, 0, 0}, {10, 10, 0}, 30, {-109.679f, -219.358f, 0}}};
  for (const Anchor& k : anchors) {
    SCOPED_TRACE(k.what);
    HullMotion* c = Command("Inelastic Anchor Force");
    Vec(c, 0, k.a);
    Vec(c, 1, k.s);
    Val(c, 2, k.length);
    Val(c, 3, 2);
    // Starts at 9s so that an output left unwritten is noticed, above all in the "below" case,
    // where the right answer is zero.
    Daz_VectorChannel* out = Vec(c, 4, {9, 9, 9});
    c->CallChannel();
    EXPECT_NEAR(out->GetVector().x, k.force.x, 1e-3f);
    EXPECT_NEAR(out->GetVector().y, k.force.y, 1e-3f);
    EXPECT_NEAR(out->GetVector().z, k.force.z, 1e-3f);
    EXPECT_EQ(c->GetFloat(), 0.0f) << "the call never sets the value";
  }
  // Object 1 at x = 10, object 2 at 0, masses 2 and 3; dt 0 leaves the time link out, which
  // makes the first bound infinite.
  struct Rope {
    // In the cases of length 9 the stretch is 1, so k is 0.2, f is 1 and the stretch bound is (2 +
    // 3) * 1 = 5. With dt 0.5 the other bound is 2 * 0.2 / 0.5 = 0.8 at rest and 2 * 1.2 / 0.5 =
    // 4.8 at a separating speed of 1, so it decides. The k cases drop the time to expose the
    // stretch bound alone: a stretch of 9.5 over 0.475 gives k = 20, and the cap makes the force 5
    // * 10.
    const char* what;
    float length, elasticity, dt;
    D3DXVECTOR3 v1, v2, w1, arm1;  // arm1: the connection point 1 from the position of object 1
    float magnitude;
  } ropes[] = {
      {"approaching", 9, 5, 0.5f, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
      {"slack", 11, 5, 0.5f, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
      {"at rest", 9, 5, 0.5f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, std::fmin(2 * 0.2f / 0.5f, 5 * 1.0f)},
      {"pulling apart", 9, 5, 0.5f, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2 * 1.2f / 0.5f},
      {"object 2 pulling away", 9, 5, 0.5f, {0, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2 * 1.2f / 0.5f},
      {"turning apart", 9, 5, 0.5f, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2 * 1.2f / 0.5f},
      {"turning together", 9, 5, 0.5f, {0, 0, 0}, {0, 0, 0}, {0, -1, 0}, {0, 0, 1}, 0},
      {"k = 0.1", 9.5f, 5, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5 * 0.5f},
      {"k = 0.2", 9, 5, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5 * 1.0f},
      {"k = 1", 5, 5, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5 * 1.8f},
      {"k = 20", 0.5f, 0.475f, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5 * 10.0f},
  };
  for (const Rope& k : ropes) {
    SCOPED_TRACE(k.what);
    HullMotion* c = Command("Elastic Rope");
    Vec(c, 0, {10, 0, 0});
    Vec(c, 1, {0, 0, 0});
    Val(c, 2, k.length);
    Val(c, 3, k.elasticity);
    Val(c, 4, 2);
    Val(c, 5, 3);
    // Places object 1 so that its connection point stays at x = 10 whatever the arm is. Turning
    // then changes only the point's velocity: w1 (0, 1, 0) with arm (0, 0, 1) moves it at +1 along
    // x, just as v1 = 1 would.
    Vec(c, 6, D3DXVECTOR3(10, 0, 0) - k.arm1);
    Vec(c, 7, {0, 0, 0});
    Vec(c, 8, k.v1);
    Vec(c, 9, k.v2);
    Vec(c, 10, k.w1);
    if (k.dt > 0) Val(c, 12, k.dt);
    Daz_VectorChannel* out = Vec(c, 13, {9, 9, 9});
    c->CallChannel();
    // The rope lies along x with object 2 at the origin, so the pull on object 1 points to
    // negative x and the other two components must be exactly zero.
    EXPECT_NEAR(out->GetVector().x, -k.magnitude, 1e-4f);
    EXPECT_EQ(out->GetVector().y, 0.0f);
    EXPECT_EQ(out->GetVector().z, 0.0f);
  }
}

// Idle 10, RPMInc 20, RPMDec 30, PitchInc 1, PitchDec 2, gear 1, diameter 2, thrust
// coefficient 0.5, reverse multiplier 0.25, time step 0.5.
TEST_F(HullScene, Propeller) {
  // The inputs come first, then the expected speed, direction and pitch; thrust and slip are
  // derived in the loop. "Speeding up" gains 20 * 0.5 and reaches 60. In "down to idle", 20 loses
  // 15, is raised from 5 to the idle 10, and is then flipped because the target is astern, giving
  // 10 with direction -1. "Pitch rising from astern" moves at PitchDec, from -0.5 by 2 * 0.5 to
  // 0.5.
  struct Case {
    const char* what;
    float rpm, dir, target, reversible, pitch, targetPitch, advance;
    float rpmOut, dirOut, pitchOut;
  } cases[] = {
      {"at target", 100, 1, 100, 0, 1, 1, 0, 100, 1, 1},
      {"at rest", 0, 0, 0, 0, 0, 0, 2, 0, 0, 0},
      {"nP below Va", 60, 1, 60, 0, 1, 1, 5, 60, 1, 1},
      {"speeding up", 50, 1, 100, 0, 1, 1, 0, 60, 1, 1},
      {"slowing down", 100, 1, 50, 0, 1, 1, 0, 85, 1, 1},
      {"speeding astern, reversible", 50, -1, -100, 1, 1, 1, 0, 60, -1, 1},
      {"speeding astern, not reversible", 50, -1, -100, 0, 1, 1, 0, 65, -1, 1},
      {"slowing astern, reversible", 100, -1, -50, 1, 1, 1, 0, 85, -1, 1},
      {"slowing astern, not reversible", 100, -1, -50, 0, 1, 1, 0, 90, -1, 1},
      {"down to idle, the shaft reverses", 20, 1, -100, 0, 1, 1, 0, 10, -1, 1},
      {"pitch rising ahead", 60, 1, 60, 0, 0.2f, 1, 0, 60, 1, 0.7f},
      {"pitch rising from astern", 60, 1, 60, 0, -0.5f, 1, 0, 60, 1, 0.5f},
      {"pitch falling ahead", 60, 1, 60, 0, 1, -1, 0, 60, 1, 0},
      {"pitch falling astern", 60, 1, 60, 0, -0.2f, -1, 0, 60, 1, -0.7f},
      {"pitch held at its target", 60, 1, 60, 0, 0.8f, 1, 0, 60, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HullMotion* c = Command("CPP Propulsion update");
    std::vector<Daz_FloatChannel*> v(20);
    // Listed in link order. Entries 3 and 4 are the outputs and start at 0; the wake fraction at
    // 12 is 0, so the inflow speed equals the advance velocity.
    const float inputs[20] = {k.rpm, k.pitch, k.dir,      0, 0, k.target, 10, 20,        30,    k.reversible,
                              1,     2,       0,          k.targetPitch, 1, 2,        0.5f, k.advance,    0.25f, 0.5f};
    for (int i = 0; i < 20; ++i) v[i] = Val(c, i, inputs[i]);
    c->CallChannel();
    // Reads the same channels that supplied the inputs: speed, pitch and direction are updated in
    // place, ready for a following step.
    EXPECT_FLOAT_EQ(v[0]->GetFloat(), k.rpmOut);
    EXPECT_FLOAT_EQ(v[2]->GetFloat(), k.dirOut);
    EXPECT_FLOAT_EQ(v[1]->GetFloat(), k.pitchOut);
    const float n = k.rpmOut / 60.0f;
    const float nP = n * k.pitchOut == 0.0f ? 0.01f : n * k.pitchOut;
    EXPECT_FLOAT_EQ(v[4]->GetFloat(), 1 - k.advance / nP);
    // Gear 1 leaves n as revolutions per second, and 16 is the diameter 2 to the fourth power. At
    // 60 rpm this gives 7992, or -1998 once the 0.25 for negative thrust applies.
    const float thrust = 0.5f * n * n * 999.0f * 16.0f;
    EXPECT_FLOAT_EQ(v[3]->GetFloat(), nP < k.advance ? -thrust * 0.25f : thrust);
    EXPECT_EQ(c->GetFloat(), 0.0f) << "the call never sets the value";
  }
  // Calls the limiter directly for edges that are awkward to reach through the links. Here 0 - 5
  // lies inside the idle band and goes to -10, although the target is on the positive side.
  EXPECT_EQ(HullMotion::RateLimit(0, 100, 10, -5, 1), -10.0f) << "the idle floor, -I for 0";
  EXPECT_EQ(HullMotion::RateLimit(95, 100, 10, 20, 1), 100.0f) << "held at the target";
  EXPECT_EQ(HullMotion::RateLimit(-95, -100, 10, -20, 1), -100.0f) << "held at the target going down";
  float rate = 0;
  EXPECT_EQ(HullMotion::RateLimit(50, 100, 10, 20, 0.5f, &rate), 60.0f);
  // No limit acted on this step, so the reported rate is the requested one: (60 - 50) / 0.5.
  EXPECT_EQ(rate, 20.0f);
}

// Both commands only read what the box worked out in its own step, so the box has to be called
// first. One box serves as child 0 of both.
TEST_F(HullScene, BuoyancyAndWettedSurfaceReadTheBox) {
  CTidewellData::SetFlat(0.0f);
  auto* box = dynamic_cast<Daz_BuoyBlock*>(scene->CreateChannel("BuoyBlock"));
  HullMotion* buoyancy = Command("Buoyancy");
  HullMotion* wetted = Command("Wetted Surface Area");
  buoyancy->SetChild(box, 0);
  wetted->SetChild(box, 0);
  // The outputs start at -1 and 9s, so the zeros expected before the box has run must have been
  // written by the commands.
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
  // A box of 10 by 4 by 20 centred on the flat water at height 0, so 2 of its 4 units of height
  // are under water.
  m._11 = 10, m._22 = 4, m._33 = 20;
  motion->SetMatrix(m);
  box->SetChild(motion, 0);
  for (int link : {1, 2, 3, 7, 8}) box->SetChild(scene->CreateChannel("Value Vector"), link);
  for (int link : {5, 6}) box->SetChild(scene->CreateChannel("Value"), link);
  Val(box, 9, 9);
  box->CallChannel();
  buoyancy->CallChannel();
  wetted->CallChannel();
  // The immersed volume is 10 * 20 * 2 = 400 and its centre lies 1 below the surface. The wetted
  // area is the bottom, 200, plus the perimeter 60 times the depth 2, together 320.
  EXPECT_NEAR(volume->GetFloat(), 400.0f, 0.01f);
  EXPECT_NEAR(centre->GetVector().y, -1.0f, 1e-4f);
  EXPECT_NEAR(area->GetFloat(), 200.0f + 60 * 2, 0.01f);
  // Without the area link nothing happens.
  wetted->SetChild(nullptr, 1);
  // The area channel still exists after being detached, so a -1 that survives the call shows that
  // nothing was written to it.
  area->SetFloat(-1);
  wetted->CallChannel();
  EXPECT_EQ(area->GetFloat(), -1.0f);
}

// Checks the saved form twice: first as raw blocks in the file, then by loading it and looking at
// the channel that comes back. The doubled host block is part of the format, and a change that
// tidied it away would fail here.
TEST_F(HullScene, SavedAndLoadedWithTheDoubledHostData) {
  HullMotion* c = Command("Inelastic Anchor Force");
  Vec(c, 0, {1, 2, 3});
  c->SetFloat(7);
  std::string path = channelstest::ScratchPath("hull.scene"), error;
  ASSERT_TRUE(scene->Save(path, error)) << error;
  // The host's value block, then the template's part: the host's again and the command.
  R3oFileLoader file;
  ASSERT_TRUE(file.ReadFile(path, error)) << error;
  std::vector<std::string> tags;
  std::string mode;
  for (size_t i = 0; i < file.ChannelCount(); ++i) {
    // The scene also saves the vector attached at link 0, whose blocks would otherwise be mixed
    // into the list.
    if (!(file.ChannelAt(i).type == HullMotion::TypeGuid())) continue;
    for (const auto& block : file.ChannelAt(i).blocks) {
      tags.push_back(block.tag);
      // The block is copied byte for byte, so the comparison below also shows that the mode is
      // stored as its plain text with no terminating zero.
      if (block.tag == "MODE") mode.assign(block.data.begin(), block.data.end());
    }
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"$VAL", "$VAL", "MODE"}));
  EXPECT_EQ(mode, "Inelastic Anchor Force");
  ASSERT_TRUE(scene->Load(path, error)) << error;
  auto* loaded = dynamic_cast<HullMotion*>(scene->FindByName("HULL_Inelastic Anchor Force"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsCurrMode("Inelastic Anchor Force"));
  // Five links show that loading the mode also restored the command's link layout, without which
  // the saved child would have no place to go.
  ASSERT_EQ(loaded->GetChildCount(), 5);
  ASSERT_NE(loaded->GetChild(0), nullptr);
  // The child came back at its own link with its data: 3 is the z of the vector attached before
  // saving.
  EXPECT_EQ(dynamic_cast<Daz_VectorChannel*>(loaded->GetChild(0))->GetVector().z, 3.0f);
}

}  // namespace
