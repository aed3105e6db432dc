// The sphere step against a room, the neighbour exchange and the exchange between models.
#include "FireTestSupport.h"

using firetest::BoxScene;

namespace {

struct SimScene : BoxScene {
  ROOMPARAMS room;
  // One sphere (volume 1) at the origin's corner, or two neighbours 1 apart.
  void Build(bool two) {
    Box(D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(two ? 1.0f : 0.1f, 0.1f, 0.1f));
    ASSERT_EQ(Create(0.5f, 0, D3DXVECTOR3(0, 0, 0), two ? 2.0f : 1.0f), 0);
    ASSERT_EQ(model->GetSpheres(), two ? 2u : 1u);
    room.oxygen = 10;
    room.virtualVolume = -1;
  }
  void Ignite(unsigned index, float temperature) {
    const eHEATSPHERESTATE on = HEATSPHERE_ONFIRE;
    model->Ext_SphereSetState(index, &on, nullptr, &temperature, nullptr);
  }
};

}  // namespace

TEST_F(SimScene, OneBurningSphereStepByStep) {
  Build(false);
  wood.coolResistance = 0.1f;
  Ignite(0, 500);
  HEATSPHEREPARAMS* s = model->AtSphere(0);
  // Worked out in 32-bit floats beforehand; the fuel lands exactly on 0 at step 8 and the
  // sphere burns out at the next step with oxygen.
  struct Step {
    int n;
    float temperature, fuel, fuelPhase;
    int state;
    float pendingOxygen;
  } steps[] = {
      {1, 617.5f, 3.5f, 0.875f, 1, -0.5f},
      {2, 673.3125f, 3.0f, 0.75f, 1, -1.0f},
      {3, 699.8234252929688f, 2.5f, 0.625f, 1, -1.5f},
      {4, 712.4161376953125f, 2.0f, 0.5f, 1, -2.0f},
      {5, 718.3976440429688f, 1.5f, 0.375f, 1, -2.5f},
      {6, 721.2388916015625f, 1.0f, 0.25f, 1, -3.0f},
      {7, 722.5885009765625f, 0.5f, 0.125f, 1, -3.5f},
      {8, 723.2295532226562f, 0.0f, 0.0f, 1, -4.0f},
      {9, 723.5339965820312f, 0.0f, 0.0f, 2, -4.5f},
      {10, 687.3572998046875f, 0.0f, 0.0f, 2, -4.5f},
  };
  for (const Step& step : steps) {
    model->Ext_ModelUpdate(0.5f, &room);
    EXPECT_EQ(s->temperature, step.temperature) << step.n;
    EXPECT_EQ(s->fuel, step.fuel) << step.n;
    EXPECT_EQ(s->fuelPhase, step.fuelPhase) << step.n;
    EXPECT_EQ(s->state, step.state) << step.n;
    EXPECT_EQ(room.pendingOxygen, step.pendingOxygen) << step.n;
  }
  EXPECT_EQ(model->AtParams()->averageTemperature, 687.3572998046875f);
  // Burned out at step 9 with a timer of 1: two more steps of 0.5 take it off the list.
  EXPECT_EQ(model->AtParams()->spheresOnFire, 1u);
  model->Ext_ModelUpdate(0.5f, &room);
  EXPECT_EQ(model->AtParams()->spheresOnFire, 0u);
  EXPECT_EQ(room.pendingHeat, 0.0f);  // heat factor 0
}

TEST_F(SimScene, BoundaryCases) {
  Build(false);
  HEATSPHEREPARAMS* s = model->AtSphere(0);
  // Soak phase exactly 0.5: a fire keeps burning, a neutral sphere does not ignite.
  Ignite(0, 500);
  s->soak = 1;  // capacity 2 x volume 1
  model->Ext_ModelUpdate(0.1f, &room);
  EXPECT_EQ(s->soakPhase, 0.5f);
  EXPECT_EQ(s->state, HEATSPHERE_ONFIRE);
  const eHEATSPHERESTATE neutral = HEATSPHERE_NEUTRAL;
  const float hot = 900;
  model->Ext_SphereSetState(0, &neutral, nullptr, &hot, nullptr);
  model->Ext_ModelUpdate(0.1f, &room);
  EXPECT_EQ(s->state, HEATSPHERE_NEUTRAL);

  // Oxygen need equal to the room's is not enough: suffocation rises, no fuel is used.
  s->soak = 0;
  s->soakPhase = 0;
  Ignite(0, 500);
  room.oxygen = 0.5f;
  const float fuel = s->fuel;
  model->Ext_ModelUpdate(0.5f, &room);
  EXPECT_EQ(s->suffocation, 0.25f);
  EXPECT_EQ(s->fuel, fuel);
  // Suffocation 0.999 keeps the fire, exactly 1 puts it out.
  s->suffocation = 0.999f - 0.25f;
  model->Ext_ModelUpdate(0.5f, &room);
  EXPECT_EQ(s->suffocation, 0.999f);
  EXPECT_EQ(s->state, HEATSPHERE_ONFIRE);
  room.oxygen = 0;
  model->Ext_ModelUpdate(0.01f, &room);
  EXPECT_EQ(s->suffocation, 1.0f);
  EXPECT_EQ(s->state, HEATSPHERE_NEUTRAL);
  EXPECT_EQ(s->extinguishTimer, 1.0f);
}

TEST_F(SimScene, ExtinguishDelayLandingOnZeroEndsIt) {
  Build(false);
  Ignite(0, 100);
  const eHEATSPHERESTATE neutral = HEATSPHERE_NEUTRAL;
  model->Ext_SphereSetState(0, &neutral, nullptr, nullptr, nullptr);
  wood.combustionTemperature = 2000;
  ASSERT_EQ(model->AtParams()->spheresOnFire, 1u);
  model->Ext_ModelUpdate(0.5f, &room);
  EXPECT_EQ(model->AtParams()->spheresOnFire, 1u);
  model->Ext_ModelUpdate(0.5f, &room);
  EXPECT_EQ(model->AtParams()->spheresOnFire, 0u);
  EXPECT_EQ(model->AtSphere(0)->extinguishTimer, 0.0f);
}

TEST_F(SimScene, NothingWithoutARoomOrSpheres) {
  Build(false);
  Ignite(0, 500);
  model->Ext_ModelUpdate(0.5f, nullptr);
  EXPECT_EQ(model->AtSphere(0)->temperature, 500.0f);
  Daz_BlazeModel empty;
  empty.Ext_ModelUpdate(0.5f, &room);
  EXPECT_EQ(empty.AtParams()->averageTemperature, 0.0f);
}

TEST_F(SimScene, NeighboursExchangeWaterHeatAndFire) {
  Build(true);
  HEATSPHEREPARAMS* a = model->AtSphere(0);
  HEATSPHEREPARAMS* b = model->AtSphere(1);
  wood.soakConduction = 0.4f;
  a->soak = 0.1f;
  b->soak = 1.0f;
  b->temperature = 300;
  Daz_BlazeModel::NeighbourExchange(a, b, 0.5f);
  // Water from the wetter sphere, q = min(0.9, 0.4) for half a second.
  EXPECT_FLOAT_EQ(a->soak, 0.3f);
  EXPECT_FLOAT_EQ(b->soak, 0.8f);
  EXPECT_FLOAT_EQ(a->pendingHeat, 150.0f);
  EXPECT_FLOAT_EQ(b->pendingHeat, -150.0f);
  // A heating threshold above the difference over the summed radius stops the heat.
  wood.heatingThreshold = 301;  // o = 1
  Daz_BlazeModel::NeighbourExchange(a, b, 0.5f);
  EXPECT_FLOAT_EQ(a->pendingHeat, 150.0f);
  wood.heatingThreshold = 0;
  // The maximum guards: a receiver that would pass it takes nothing.
  wood.maxTemperature = 100;
  Daz_BlazeModel::NeighbourExchange(a, b, 0.5f);
  EXPECT_FLOAT_EQ(a->pendingHeat, 150.0f);
  wood.maxTemperature = 1000;
  // Ignition from a burning neighbour above the ignition temperature.
  b->state = HEATSPHERE_ONFIRE;
  a->temperature = 250;
  Daz_BlazeModel::NeighbourExchange(a, b, 0.5f);
  EXPECT_EQ(a->state, HEATSPHERE_ONFIRE);
  EXPECT_EQ(model->AtParams()->spheresOnFire, 1u);
  // A step change below 0.001 does nothing, ignition included.
  HEATSPHEREPARAMS c = *a;
  c.state = HEATSPHERE_NEUTRAL;
  c.pendingHeat = 0;
  c.temperature = b->temperature;
  b->state = HEATSPHERE_ONFIRE;
  Daz_BlazeModel::NeighbourExchange(&c, b, 0.5f);
  EXPECT_EQ(c.state, HEATSPHERE_NEUTRAL);
  EXPECT_EQ(c.pendingHeat, 0.0f);
}

TEST_F(SimScene, ModelsApartDoNothingOverlappingExchangeBothWays) {
  Build(false);
  Daz_BlazeModel other;
  ASSERT_EQ(other.Ext_ModelCreate(collision, identity, mesh, 0.5f, 0, 0, &wood, D3DXVECTOR3(0, 0, 0), 0, 1), 0);
  HEATSPHEREPARAMS* mine = model->AtSphere(0);
  HEATSPHEREPARAMS* theirs = other.AtSphere(0);
  mine->state = HEATSPHERE_ONFIRE;
  model->SphereOnFire(mine, 1);
  mine->temperature = 700;
  theirs->temperature = 300;
  D3DXMATRIX far;
  D3DXMatrixTranslation(&far, 5, 0, 0);
  other.Ext_ModelSetMatrix(far, 0);
  model->Ext_ModelInteract(&other, 0.5f);
  EXPECT_EQ(theirs->pendingHeat, 0.0f);
  D3DXMATRIX near;
  D3DXMatrixTranslation(&near, 0.5f, 0, 0);
  other.Ext_ModelSetMatrix(near, 0);
  model->Ext_ModelInteract(&other, 0.5f);
  // The other's sphere takes heat and fire; it joins the other model's list.
  EXPECT_GT(theirs->pendingHeat, 0.0f);
  EXPECT_LT(mine->pendingHeat, 0.0f);
  EXPECT_EQ(theirs->state, HEATSPHERE_ONFIRE);
  EXPECT_EQ(other.AtParams()->spheresOnFire, 1u);
  EXPECT_EQ(model->AtParams()->spheresOnFire, 1u);
}
