// The fire command's debug drawing: one sphere record per heat sphere in the core engine's
// debug renderer, coloured by each mode's rule.
#include "BlazeDirectorTestSupport.h"
#include "DebugRenderer.h"

namespace {

// Fixture with a two-sphere model and a debug renderer of its own hooked into the engine
// singleton. The engine holds a bare pointer, so TearDown clears it before destroying the
// renderer, and the base scene goes last.
struct DrawScene : blazetest::CommandScene {
  DebugRenderer* renderer = nullptr;
  Daz_BlazeModel* model = nullptr;
  void SetUp() override {
    CommandScene::SetUp();
    renderer = DebugRenderer::Create();
    Core::CoreEngine::Instance().debugRenderer = renderer;
    // Two spheres, at (0, -0.1, -0.1) and (1, -0.1, -0.1), volume 4 each.
    firetest::FillBox(*mesh, D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(1, 0.1f, 0.1f));
    model = NewModel();
    ASSERT_EQ(Run(Creator(model)), 0.0f);
    ASSERT_EQ(model->GetSpheres(), 2u);
  }
  void TearDown() override {
    Core::CoreEngine::Instance().debugRenderer = nullptr;
    DebugRenderer::Destroy(renderer);
    CommandScene::TearDown();
  }
  // Builds a command with the links the drawing modes share: 0 the model, 1 the container id, 2
  // the alpha. What a mode needs beyond these starts at link 3 and is added by the test.
  Daz_BlazeDirector* Draw(const char* mode, float container = 3) {
    Daz_BlazeDirector* c = Command(mode);
    c->SetChild(model, 0);
    c->SetChild(Value(container), 1);
    c->SetChild(Value(0.5f), 2);
    return c;
  }
  DebugPrimitivesContainer* Container(int id = 3) { return renderer->GetContainer(id, false); }
  // Also checks that the alpha from link 2 reached the record, so each colour check covers it. The
  // index is not compared with sphereCount: run a mode that draws first.
  D3DXVECTOR3 ColourOf(unsigned i, int id = 3) {
    const D3DXVECTOR4& c = Container(id)->spheres[i].colour;
    EXPECT_EQ(c.w, 0.5f);
    return D3DXVECTOR3(c.x, c.y, c.z);
  }
};

void ExpectColour(const D3DXVECTOR3& c, float r, float g, float b) {
  EXPECT_FLOAT_EQ(c.x, r);
  EXPECT_FLOAT_EQ(c.y, g);
  EXPECT_FLOAT_EQ(c.z, b);
}

}  // namespace

TEST_F(DrawScene, CommonChecksInOrder) {
  Daz_BlazeDirector* c = Draw("FDM_RenderFuel");
  struct Case {
    int link;
    Daz_FloatChannel* value;  // null: unlinked
    float code;
  } cases[] = {
      {1, nullptr, 105}, {1, Value(-1), 106}, {1, Value(70000), 106}, {2, nullptr, 105}, {2, Value(0), 106},
  };
  for (const Case& k : cases) {
    // The valid link goes back after each case, so the next case can fail through its own link
    // alone. 105 answers a missing link, 106 a value out of range.
    R3o_Channel* kept = c->GetChild(k.link);
    c->SetChild(k.value, k.link);
    EXPECT_EQ(Run(c), k.code) << k.link;
    c->SetChild(kept, k.link);
  }
  c->SetChild(nullptr, 0);
  EXPECT_EQ(Run(c), 105.0f);
  c->SetChild(model, 0);
  Core::CoreEngine::Instance().debugRenderer = nullptr;
  EXPECT_EQ(Run(c), 1.0f);
  Core::CoreEngine::Instance().debugRenderer = renderer;
  // 7 is no result code, so finding it afterwards shows that a successful draw writes no value.
  c->SetFloat(7);
  Run(c);
  EXPECT_EQ(c->GetFloat(), 7.0f);  // drawing leaves the value
  // Two records, from the one successful run: the rejected runs before it added none.
  ASSERT_EQ(Container()->sphereCount, 2u);
  // World position, the model's sphere radius, identity rotation.
  const D3DXMATRIX& m = Container()->spheres[1].matrix;
  EXPECT_FLOAT_EQ(m._11, 0.5f);
  EXPECT_FLOAT_EQ(m._41, 1.0f);
  EXPECT_FLOAT_EQ(m._42, -0.1f);
}

TEST_F(DrawScene, HeatRampOverTheThresholds) {
  Daz_BlazeDirector* c = Draw("FDM_RenderHeat");
  // Links 3 and 4 are the lower and upper temperature; the colours hang as a list under link 5. A
  // sphere at 100 takes the first colour, one at 300 the last.
  c->SetChild(Value(100), 3);
  c->SetChild(Value(300), 4);
  EXPECT_EQ(Run(c), 106.0f);  // fewer than two colours
  c->SetChild(Vector(1, 0, 0), 5, 0);
  c->SetChild(Vector(0, 0, 1), 5, 1);
  model->AtSphere(0)->temperature = 100;
  model->AtSphere(1)->temperature = 300;
  Run(c);
  ExpectColour(ColourOf(0), 1, 0, 0);
  ExpectColour(ColourOf(1), 0, 0, 1);

  // Three colours split [100, 300] in two steps of 100; the middle one is empty: black.
  Container()->Clear();
  c->SetChild(Vector(0, 1, 0), 5, 2);
  // The hole keeps its place in the list. 150 lies halfway from red to black, giving 0.5 red; 250
  // lies halfway from black to green, giving 0.5 green.
  c->SetChild(nullptr, 5, 1);
  model->AtSphere(0)->temperature = 150;
  model->AtSphere(1)->temperature = 250;
  Run(c);
  ExpectColour(ColourOf(0), 0.5f, 0, 0);
  ExpectColour(ColourOf(1), 0, 0.5f, 0);
  Container()->Clear();
  // 50 is below the range and is held at the first colour. 900 would be held at the last one, but
  // the missing substance is decided first.
  model->AtSphere(0)->temperature = 50;
  model->AtSphere(1)->temperature = 900;
  model->AtSphere(1)->substance = nullptr;
  Run(c);
  ExpectColour(ColourOf(0), 1, 0, 0);
  ExpectColour(ColourOf(1), 0, 0, 0);  // no substance
  // Equal thresholds leave no range to divide into steps, so the mode answers 106.
  static_cast<Daz_FloatChannel*>(c->GetChild(4))->SetFloat(100);
  EXPECT_EQ(Run(c), 106.0f);
}

TEST_F(DrawScene, SubstanceFuelSoakAndBurnColours) {
  manager->AtSubstance(0)->substanceSpheresColor = D3DXVECTOR3(0.2f, 0.4f, 0.6f);
  model->AtSphere(0)->substance = nullptr;
  Daz_BlazeDirector* substance = Draw("FDM_RenderSubstance");
  Run(substance);
  ExpectColour(ColourOf(0), 1, 1, 1);  // white for the first sphere without one
  ExpectColour(ColourOf(1), 0.2f, 0.4f, 0.6f);
  model->AtSphere(0)->substance = manager->AtSubstance(0);
  model->AtSphere(1)->substance = nullptr;
  Container()->Clear();
  Run(substance);
  ExpectColour(ColourOf(1), 0.2f, 0.4f, 0.6f);  // carried over
  model->AtSphere(1)->substance = manager->AtSubstance(0);

  Container()->Clear();
  // Red is one minus the fuel phase and green is the phase: 0.25 gives (0.75, 0.25, 0).
  model->AtSphere(0)->fuelPhase = 0.25f;
  Run(Draw("FDM_RenderFuel"));
  ExpectColour(ColourOf(0), 0.75f, 0.25f, 0);
  Container()->Clear();
  // The soak phase takes red and green away from white, so 0.5 gives (0.5, 0.5, 1) and an unsoaked
  // sphere stays white.
  model->AtSphere(1)->soakPhase = 0.5f;
  Run(Draw("FDM_RenderSoak"));
  ExpectColour(ColourOf(1), 0.5f, 0.5f, 1);
  ExpectColour(ColourOf(0), 1, 1, 1);

  Container()->Clear();
  Daz_BlazeDirector* burn = Draw("FDM_RenderBurn");
  burn->SetChild(Vector(0, 0, 1), 3);
  burn->SetChild(Vector(1, 0, 0), 4);
  Run(burn);
  EXPECT_EQ(Container()->sphereCount, 0u);  // all three colours are needed
  burn->SetChild(Vector(0, 1, 0), 5);
  model->AtSphere(0)->state = HEATSPHERE_ONFIRE;
  // Suffocation blends a burning sphere from link 4's colour towards link 3's: 0.75 of red plus
  // 0.25 of blue. A burned-out sphere takes link 5's colour unblended.
  model->AtSphere(0)->suffocation = 0.25f;
  model->AtSphere(1)->state = HEATSPHERE_BURNEDOUT;
  Run(burn);
  ExpectColour(ColourOf(0), 0.75f, 0, 0.25f);
  ExpectColour(ColourOf(1), 0, 1, 0);
}

TEST_F(DrawScene, BoundingSphereNeighboursAndSpreadScales) {
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 0, 5, 0);
  model->AtParams()->matrix = moved;
  Run(Draw("FDM_RenderBoundingSphere"));
  ASSERT_EQ(Container()->sphereCount, 1u);
  const D3DXMATRIX& bound = Container()->spheres[0].matrix;
  EXPECT_FLOAT_EQ(bound._11, 1.0f);  // half the distance plus a sphere's radius
  // The centre is the midpoint of the two spheres, (0.5, -0.1, -0.1), moved by the model matrix:
  // -0.1 + 5 = 4.9.
  EXPECT_FLOAT_EQ(bound._41, 0.5f);
  EXPECT_FLOAT_EQ(bound._42, 4.9f);

  Container()->Clear();
  Daz_BlazeDirector* neighbours = Draw("FDM_RenderSphereWithNeighbors");
  // Sphere 0 and its one neighbour make two records. The neighbour's 1.0 agrees with the sphere
  // radius 0.5 times the 2 on link 5.
  neighbours->SetChild(Value(0), 4);
  neighbours->SetChild(Value(2), 5);
  Run(neighbours);
  ASSERT_EQ(Container()->sphereCount, 2u);
  EXPECT_FLOAT_EQ(Container()->spheres[1].matrix._11, 1.0f);
  EXPECT_FLOAT_EQ(Container()->spheres[1].matrix._41, 1.0f);

  D3DXMatrixScaling(&model->AtParams()->matrix, 3, 1, 1);
  model->AtSphere(0)->flamesSpreadScale = D3DXVECTOR3(2, 1, 1);
  model->AtSphere(0)->smokeSpreadScale = D3DXVECTOR3(1, 4, 1);
  model->AtSphere(1)->smokeEnabled = 1;
  struct Case {
    const char* mode;
    float m11, m22;
  } cases[] = {{"FDM_RenderFVSS", 3, 0.5f}, {"FDM_RenderLSVSS", 1, 0.5f}, {"FDM_RenderSVSS", 0.5f, 2}};
  for (const Case& k : cases) {
    Container()->Clear();
    Daz_BlazeDirector* c = Draw(k.mode);
    c->SetChild(Vector(1, 0, 0), 3);
    if (std::string(k.mode) == "FDM_RenderSVSS") c->SetChild(Vector(0, 0, 1), 4);
    EXPECT_EQ(Run(c), 0.0f) << k.mode;
    ASSERT_EQ(Container()->sphereCount, 2u);
    EXPECT_FLOAT_EQ(Container()->spheres[0].matrix._11, k.m11) << k.mode;
    EXPECT_FLOAT_EQ(Container()->spheres[0].matrix._22, k.m22) << k.mode;
    // A negative colour component is rejected before anything is drawn, so the records of the good
    // run stay in the container. The colour checks after the loop rely on that: they read what the
    // last mode drew.
    c->SetChild(Vector(-1, 0, 0), 3);
    EXPECT_EQ(Run(c), 106.0f) << k.mode;
  }
  // The smoke mode colours by the smoke flag: sphere 0 disabled, sphere 1 enabled.
  ExpectColour(ColourOf(0), 0, 0, 1);
  ExpectColour(ColourOf(1), 1, 0, 0);
}
