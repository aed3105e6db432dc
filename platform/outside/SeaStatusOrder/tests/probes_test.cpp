// The floating-box probes: "Float Body"'s step against hand-worked forces, its refusals, and
// "Heave Plot"'s recording, table and picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "CTidewellData.h"
#include "FloatBody.h"
#include "HeavePlot.h"
#include "PluginLoader.h"
#include "SceneChannels.h"
#include "ScenePictures.h"
#include "SeaStateChannel.h"

namespace {

using channelstest::MakeChannel;
using channelstest::MakeValue;
using channelstest::MakeVector;

class Probes : public ::testing::Test {
 protected:
  // The channel types must be registered before the scene makes any of them, so a plugin that
  // fails to load ends the setup here.
  void SetUp() override {
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    for (const char* plugin : {"/FloatBody.so", "/HeavePlot.so", "/SeaState.so"})
      ASSERT_TRUE(plugins.Load(dir + plugin, error)) << error;
    scene.reset(new R3oScene(&plugins));
  }
  void TearDown() override {
    scene.reset();
    // The surface and clock belong to the library, not the scene, so they would otherwise carry
    // over into the next test.
    CTidewellData::SetFlat(0);
    CTidewellData::SetTime(0);
  }
  // A 10 x 4 x 20 box at height y.
  Daz_MatrixChannel* Box(float y) {
    auto* m = MakeChannel<Daz_MatrixChannel>(*scene, "Matrix");
    D3DXMATRIX box;
    D3DXMatrixIdentity(&box);
    // The rows are the box's axes, each as long as its side, and the fourth row is its centre.
    box._11 = 10, box._22 = 4, box._33 = 20, box._42 = y;
    m->SetMatrix(box);
    return m;
  }

  // Declared before the scene, so it is destroyed after it: the scene holds a pointer to this
  // registry.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
};

TEST_F(Probes, FloatBodyStepsHeavePitchAndRollFromItsForces) {
  auto* body = MakeChannel<Daz_FloatBody>(*scene, "Float Body");
  auto* motion = Box(0);
  auto* velocity = MakeVector(*scene, 1, 0, 0);
  auto* spin = MakeVector(*scene, 0, 0, 0);
  auto* volume = MakeValue(*scene, 500);  // more than the 400 m^3 its mass floats
  auto* centre = MakeVector(*scene, 2, -1, 0);  // under the +x side
  auto* up = MakeValue(*scene, 10);
  auto* upCentre = MakeVector(*scene, 0, -2, 5);  // under the front
  const float g = 10, rho = 1000, mass = 400000, damping = 2, dt = 0.1f;
  // Each channel's place in this array is its link number. Links 7 and 8 stay empty, and the step
  // must still succeed with value 0.
  R3o_Channel* links[] = {motion, velocity, spin, volume, centre, up, upCentre, nullptr, nullptr,
                          MakeValue(*scene, g), MakeValue(*scene, rho), MakeValue(*scene, mass),
                          MakeValue(*scene, damping), MakeValue(*scene, dt)};
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(body->SetChild(links[i], i)) << i;
  body->CallChannel();
  ASSERT_EQ(body->GetFloat(), 0.0f);

  // Lift 5e6 N, the wave term 2e4 N, the weight 4e6 N.
  const float lift = rho * g * 500, wave = rho * damping * 10;
  // (5e6 + 2e4 - 4e6) / 4e5 is 2.55 m/s^2, so after 0.1 s the box rises at 0.255 m/s.
  const float vy = (lift + wave - mass * g) / mass * dt;
  EXPECT_NEAR(velocity->GetVector().y, vy, 1e-4f);
  EXPECT_NEAR(velocity->GetVector().x, 1.0f, 1e-6f) << "horizontal speed kept";
  // Pitch: the wave term under the front lifts it (negative about X); roll: the lift on the
  // +x side (positive about Z).
  const float pitch = -5 * wave / (mass * (16 + 400) / 12) * dt;
  // A solid box's inertia about an axis is mass x (sum of the squares of the two other sides) /
  // 12: sides 4 and 20 for pitch, 10 and 4 for roll. The roll comes to about 0.259 rad/s.
  const float roll = 2 * lift / (mass * (100 + 16) / 12) * dt;
  EXPECT_NEAR(spin->GetVector().x, pitch, 1e-6f);
  EXPECT_NEAR(spin->GetVector().z, roll, 1e-5f);
  const D3DXMATRIX m = motion->GetMatrix();
  // The box moves by its new velocity, 0.255 x 0.1 = 0.0255 m; the old one, 0, would leave it in
  // place.
  EXPECT_NEAR(m._42, vy * dt, 1e-5f);
  EXPECT_NEAR(m._41, 0.1f, 1e-6f);
  // Turning the box must not stretch it: the first row keeps the length 10 of its side.
  EXPECT_NEAR(std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13), 10.0f, 1e-4f) << "sides kept";
  EXPECT_GT(m._12, 0.0f) << "the +x side rose";
  EXPECT_GT(m._32, 0.0f) << "the front rose";

  // Refusals write nothing.
  struct Case {
    const char* what;
    int link;
    R3o_Channel* channel;
    float code;
  } refusals[] = {
      {"no volume", 3, nullptr, 105},
      {"no time step", 13, nullptr, 105},
      {"no mass", 11, MakeValue(*scene, 0), 106},
      {"no time", 13, MakeValue(*scene, 0), 106},
      {"mass not a number", 11, MakeValue(*scene, std::nanf("")), 106},
  };
  // Each case replaces one link, expects its code with matrix and velocity unchanged, then puts
  // the link back, so the next case starts from a working body. A missing link gives 105, a value
  // that cannot be used 106.
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    R3o_Channel* kept = body->GetChild(c.link);
    body->SetChild(c.channel, c.link);
    body->CallChannel();
    EXPECT_EQ(body->GetFloat(), c.code);
    EXPECT_EQ(motion->GetMatrix(), m);
    EXPECT_NEAR(velocity->GetVector().y, vy, 1e-4f);
    body->SetChild(kept, c.link);
  }
  // An axis of length 0 has no inertia.
  D3DXMATRIX flat = m;
  // The links are all restored by now, so the zero second axis is the one thing left to refuse.
  flat._21 = flat._22 = flat._23 = 0;
  motion->SetMatrix(flat);
  body->CallChannel();
  EXPECT_EQ(body->GetFloat(), 106.0f);
}

TEST_F(Probes, HeavePlotRecordsFromTheFirstBlockAndWritesItsTableAndPicture) {
  auto* plot = MakeChannel<Daz_HeavePlot>(*scene, "Heave Plot");
  auto* sea = MakeChannel<Daz_SeaState>(*scene, "Sea State");
  auto* motion = Box(0.5f);
  auto* picture = MakeChannel<Daz_StringChannel>(*scene, "Text");
  auto* table = MakeChannel<Daz_StringChannel>(*scene, "Text");
  picture->SetString(channelstest::ScratchPath("heave.png").c_str());
  table->SetString(channelstest::ScratchPath("heave.csv").c_str());
  R3o_Channel* links[] = {motion, sea, MakeValue(*scene, 3), picture, table};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(plot->SetChild(links[i], i)) << i;
  // Water rising a metre a second at the box's centre (10, 20).
  CTidewellData::SetSurface([](float x, float z, double t) { return static_cast<float>(t) + (x == 10 && z == 20 ? 0 : 9); });
  // The surface adds 9 m anywhere but at exactly (10, 20), so a height taken at another point
  // shows up in the table.
  D3DXMATRIX m = motion->GetMatrix();
  m._41 = 10, m._43 = 20;
  motion->SetMatrix(m);

  plot->CallChannel();  // the sea holds no block yet
  EXPECT_EQ(plot->GetFloat(), 0.0f);
  EXPECT_TRUE(plot->Samples().empty());
  // The sea has no generator here; setting its value to 1 is enough for the plot to start
  // recording.
  sea->SetFloat(1);
  // Five frames against a frame count of three: the last two must add no samples.
  for (int frame = 1; frame <= 5; ++frame) {
    CTidewellData::SetTime(frame);
    m._42 = 0.5f * frame;
    motion->SetMatrix(m);
    plot->CallChannel();
  }
  EXPECT_EQ(plot->GetFloat(), 3.0f) << "stops at its frame count";
  // Frame numbers start at 0 although the clock starts at 1, and the call made before the block
  // leaves no line. The box rises half a metre a frame, the water one.
  EXPECT_EQ(channelstest::Slurp(channelstest::ScratchPath("heave.csv")),
            "frame,time,box,water\n"
            "0,1.0000,0.50000,1.00000\n"
            "1,2.0000,1.00000,2.00000\n"
            "2,3.0000,1.50000,3.00000\n");
  const channelstest::Picture png("heave.png");
  ASSERT_NE(png.rgb, nullptr);
  EXPECT_EQ(png.width, 800);
  EXPECT_EQ(png.height, 400);
  int water = 0, box = 0;
  // Counting pixels of the exact line colours shows that both curves were drawn without fixing
  // their shape.
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) {
      water += png.Is(x, y, 30, 100, 200);
      box += png.Is(x, y, 230, 120, 20);
    }
  EXPECT_GT(water, 300) << "the water's line";
  EXPECT_GT(box, 300) << "the box's line";
  // No samples still make a table with its heading, but no picture.
  EXPECT_EQ(HeaveTable({}), "frame,time,box,water\n");
  EXPECT_FALSE(WriteHeavePicture(channelstest::ScratchPath("none.png"), {}));
}

}  // namespace
