// The fire manager: containment, the per-frame pass, models, rooms, openings and teardown.
#include "CoreEngine.h"
#include "Daz_BlazeRegistry.h"
#include "FireTestSupport.h"
#include "d3d9software.h"

using firetest::BoxScene;

namespace {

D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

// The fixture owns the manager and the models made through NewModel. A test that deletes one
// itself must null the manager pointer or clear extra, or TearDown deletes it a second time.
struct ManagerScene : BoxScene {
  Daz_BlazeRegistry* manager = new Daz_BlazeRegistry;
  std::vector<Daz_BlazeModel*> extra;
  void TearDown() override {
    // The models go before the manager, because they point to a substance that it holds.
    for (Daz_BlazeModel* m : extra) delete m;
    BoxScene::TearDown();
    delete manager;
  }
  // Builds a model from the scene's shared collision and mesh with the manager's substance 0, then
  // sets its matrix and dynamic flag directly. The model is not added to the manager; a test does
  // that once the matrix is in place.
  Daz_BlazeModel* NewModel(const D3DXMATRIX& matrix, int dynamic) {
    auto* m = new Daz_BlazeModel;
    extra.push_back(m);
    m->Ext_ModelCreate(collision, identity, mesh, 0.5f, 0, 0, manager->AtSubstance(0), D3DXVECTOR3(0, 0, 0), 0, 1);
    m->AtParams()->matrix = matrix;
    m->AtParams()->dynamic = dynamic;
    return m;
  }
  void SetUp() override {
    BoxScene::SetUp();
    Box(D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(0.1f, 0.1f, 0.1f));
    *manager->AtSubstance(0) = firetest::Wood();
  }
};

}  // namespace

TEST(BlazeRegistryRooms, ContainmentTable) {
  ROOMPARAMS room;
  // With a scale of 2 the point 1.9 becomes 0.95 in room space and counts as inside, while 2
  // becomes exactly 1 and counts as outside: the room spans -1 to 1 with its faces excluded.
  D3DXMatrixScaling(&room.matrix, 2, 2, 2);
  D3DXMatrixInverse(&room.inverseMatrix, nullptr, &room.matrix);
  struct Case {
    D3DXVECTOR3 point;
    bool inside;
  } cases[] = {{{0, 0, 0}, true}, {{1.9f, 0, 0}, true}, {{2, 0, 0}, false}, {{0, -2, 0}, false}, {{0, 0, 5}, false}};
  for (const Case& c : cases) EXPECT_EQ(Daz_BlazeRegistry::Contains(room, c.point), c.inside) << c.point.x;
  room.virtualVolume = -1;
  EXPECT_TRUE(Daz_BlazeRegistry::Contains(room, D3DXVECTOR3(100, 100, 100)));
}

TEST_F(ManagerScene, LaterRoomsWinAndModelsInNoRoomAreNotStepped) {
  manager->Ext_RoomAdd();
  manager->Ext_RoomAdd();
  manager->Ext_RoomSetMatrix(1, Translation(10, 0, 0));
  Daz_BlazeModel* here = NewModel(Translation(0, 0, 0), 1);
  Daz_BlazeModel* there = NewModel(Translation(10, 0, 0), 1);
  Daz_BlazeModel* nowhere = NewModel(Translation(50, 0, 0), 1);
  // The first model is passed twice, yet the count below is 3: adding a registered model again
  // changes nothing.
  for (Daz_BlazeModel* m : {here, there, nowhere, here}) manager->Ext_FireDataModelAdd(m);
  EXPECT_EQ(manager->GetDFDMs(), 3u);
  manager->AtRoomParams(0)->oxygen = 10;
  manager->AtRoomParams(1)->oxygen = 10;
  for (Daz_BlazeModel* m : {here, there, nowhere}) {
    const eHEATSPHERESTATE on = HEATSPHERE_ONFIRE;
    m->Ext_SphereSetState(0, &on, nullptr, nullptr, nullptr);
  }
  manager->Ext_DynamicFireDataModelsUpdate(0.5f);
  EXPECT_LT(manager->AtRoomParams(0)->pendingOxygen, 0.0f);
  EXPECT_LT(manager->AtRoomParams(1)->pendingOxygen, 0.0f);
  // This sphere was set on fire like the others, but at x = 50 its model lies in neither room, so
  // the pass gave it no step and it stays at 0.
  EXPECT_EQ(nowhere->AtSphere(0)->temperature, 0.0f);
  EXPECT_GT(here->AtSphere(0)->temperature, 0.0f);
  // An unbounded room added last takes every model.
  manager->Ext_RoomAdd();
  manager->AtRoomParams(2)->virtualVolume = -1;
  manager->AtRoomParams(2)->oxygen = 10;
  manager->Ext_DynamicFireDataModelsUpdate(0.5f);
  EXPECT_LT(manager->AtRoomParams(2)->pendingOxygen, 0.0f);
  EXPECT_GT(nowhere->AtSphere(0)->temperature, 0.0f);
  // The pass never applies the room's pending changes.
  EXPECT_EQ(manager->AtRoomParams(2)->oxygen, 10.0f);
}

// The unbounded room makes sure that the models are stepped wherever they stand. The first pass
// has a single model and so no pair to exchange heat; the second has three.
TEST_F(ManagerScene, OneModelHasNoInteractionTimeThreeExchangePairwise) {
  manager->Ext_RoomAdd();
  manager->AtRoomParams(0)->virtualVolume = -1;
  Daz_BlazeModel* hot = NewModel(Translation(0, 0, 0), 1);
  manager->Ext_FireDataModelAdd(hot);
  manager->Ext_DynamicFireDataModelsUpdate(0.5f);
  EXPECT_EQ(manager->AtParams()->interactionTime, 0.0f);
  Daz_BlazeModel* b = NewModel(Translation(0.3f, 0, 0), 1);
  Daz_BlazeModel* c = NewModel(Translation(-0.3f, 0, 0), 1);
  manager->Ext_FireDataModelAdd(b);
  manager->Ext_FireDataModelAdd(c);
  // Only the middle model is hot, with a neighbour 0.3 away on either side. The exchange shows as
  // pending heat, positive for the two cold models and negative for the giver.
  hot->AtSphere(0)->temperature = 500;
  manager->Ext_DynamicFireDataModelsUpdate(0.5f);
  EXPECT_GT(b->AtSphere(0)->pendingHeat, 0.0f);
  EXPECT_GT(c->AtSphere(0)->pendingHeat, 0.0f);
  EXPECT_LT(hot->AtSphere(0)->pendingHeat, 0.0f);
}

TEST_F(ManagerScene, RestorationRetriedUntilItSucceedsThenOnlyAfterLoss) {
  manager->Ext_RoomAdd();
  Daz_BlazeModel* m = NewModel(Translation(0, 0, 0), 1);
  manager->Ext_FireDataModelAdd(m);
  ASSERT_EQ(m->AtVisual()->AtVisualFlames()->CreateParticlesDataBuffer(4), 0);
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::From(provider->GetD3DDevice());
  // The failure lasts for the first pass only: the second one restores with no further call on the
  // device.
  device->FailCreation();
  manager->Ext_DynamicFireDataModelsUpdate(0.1f);
  EXPECT_EQ(manager->AtParams()->restored, 0);
  EXPECT_FALSE(m->AtVisual()->IsRestored());
  manager->Ext_DynamicFireDataModelsUpdate(0.1f);
  EXPECT_EQ(manager->AtParams()->restored, 1);
  EXPECT_TRUE(m->AtVisual()->IsRestored());
  // Two passes of 0.1 add up to 0.2, so the pass whose restoration failed still advanced the
  // flames' time.
  EXPECT_FLOAT_EQ(m->AtVisual()->AtVisualFlames()->GetIdleTime(), 0.2f);
  // The loss is told to the visual alone, so the manager's restored flag stays 1 and the next pass
  // does not look at it. InvalidateDeviceObjects below clears the flag and so brings the
  // restoration back.
  m->AtVisual()->OnDeviceLost();
  manager->Ext_DynamicFireDataModelsUpdate(0.1f);
  EXPECT_FALSE(m->AtVisual()->IsRestored());  // not tried again
  manager->InvalidateDeviceObjects();
  EXPECT_EQ(manager->AtParams()->restored, 0);
  manager->Ext_DynamicFireDataModelsUpdate(0.1f);
  EXPECT_TRUE(m->AtVisual()->IsRestored());
}

TEST_F(ManagerScene, StaticModelsRemovalAndTheCallback) {
  manager->Ext_RoomAdd();
  manager->Ext_RoomAdd();
  // Both rooms sit at the origin, so this model fits either and goes to room 1, the later one,
  // while the model at x = 9 fits neither and is listed in no room. The repeated add and the null
  // add leave no trace.
  Daz_BlazeModel* inside = NewModel(Translation(0, 0, 0), 0);
  Daz_BlazeModel* outside = NewModel(Translation(9, 0, 0), 0);
  manager->Ext_FireDataModelAdd(inside);
  manager->Ext_FireDataModelAdd(inside);
  manager->Ext_FireDataModelAdd(outside);
  manager->Ext_FireDataModelAdd(nullptr);
  EXPECT_TRUE(manager->AtRoom(0)->_staticModels.empty());
  EXPECT_EQ(manager->AtRoom(1)->_staticModels, std::vector<Daz_BlazeModel*>{inside});
  Daz_BlazeModel* dynamic = NewModel(Translation(0, 0, 0), 1);
  manager->Ext_FireDataModelAdd(dynamic);
  manager->Ext_FireDataModelRemove(inside);
  manager->Ext_FireDataModelRemove(dynamic);
  EXPECT_TRUE(manager->AtRoom(1)->_staticModels.empty());
  EXPECT_EQ(manager->GetDFDMs(), 0u);

  // A model destroyed with the callback set leaves the manager.
  auto* doomed = new Daz_BlazeModel;
  doomed->AtParams()->dynamic = 1;
  manager->Ext_FireDataModelAdd(doomed);
  // The callback is a static function that is handed its manager, so the model must know the
  // manager before it is destroyed.
  doomed->SetManagerPointers(manager, Core::CoreEngine::Instance().particleManager);
  Daz_BlazeModel::PassCallBackAutoRemoveFDM(&Daz_BlazeRegistry::CallBackAutoRemoveFDM);
  delete doomed;
  EXPECT_EQ(manager->GetDFDMs(), 0u);
  Daz_BlazeRegistry::CallBackAutoRemoveFDM(nullptr, manager);
  // The callback is set for the whole class, so it is cleared here; otherwise models deleted in
  // TearDown or in later tests would still call it.
  Daz_BlazeModel::PassCallBackAutoRemoveFDM(nullptr);
}

TEST_F(ManagerScene, RoomsAndOpenings) {
  for (int i = 0; i < 3; ++i) manager->Ext_RoomAdd();
  manager->Ext_RoomRemove(7);
  EXPECT_EQ(manager->GetRooms(), 3u);
  EXPECT_EQ(manager->AtRoom(3), nullptr);
  ROOMPARAMS* r = manager->AtRoomParams(2);
  r->virtualVolume = -1;
  r->oxygen = 1;
  r->pendingOxygen = 2;
  r->oxygenReplenishRatio = 3;
  r->oxygenMax = 5;
  r->pendingHeat = 7;
  manager->Ext_UpdateRoom(2, 1);
  EXPECT_EQ(r->oxygen, 5.0f);  // 1 + 2 + 3, capped
  EXPECT_EQ(r->pendingOxygen, 0.0f);
  EXPECT_EQ(r->temperature, 7.0f);

  struct Case {
    float rich, poor, poorMax, open, ratio;
    float moved;
  } cases[] = {
      {5, 1, 10, 1, 2, 2},    // ratio x dt
      {1.5f, 1, 10, 1, 2, 1.5f},  // all the richer has
      {5, 1, 10, 0, 2, 0},    // closed
      {5, 1, 1, 1, 2, 0},     // poorer at its maximum
  };
  // Both rooms are reset for each case so that no pending oxygen carries over. What one room loses
  // the other gains: the first case moves 2 x 1 = 2, the second only 1.5 because the richer room
  // has no more.
  for (const Case& c : cases) {
    ROOMPARAMS* a = manager->AtRoomParams(0);
    ROOMPARAMS* b = manager->AtRoomParams(1);
    *a = ROOMPARAMS();
    *b = ROOMPARAMS();
    a->oxygen = c.rich;
    b->oxygen = c.poor;
    b->oxygenMax = c.poorMax;
    OPENINGPARAMS opening;
    opening.room1 = 0;
    opening.room2 = 1;
    opening.openState = c.open;
    opening.oxygenExchangeRatio = c.ratio;
    manager->Ext_OpeningAdd(opening);
    manager->Ext_UpdateOpening(manager->GetOpenings() - 1, 1);
    EXPECT_EQ(a->pendingOxygen, -c.moved);
    EXPECT_EQ(b->pendingOxygen, c.moved);
    EXPECT_EQ(manager->AtOpening(manager->GetOpenings() - 1)->room1Params, a);
    manager->Ext_OpeningRemove(manager->GetOpenings() - 1);
  }
  // An opening whose room was removed from the end does nothing.
  OPENINGPARAMS opening;
  opening.room1 = 0;
  opening.room2 = 2;
  opening.openState = 1;
  opening.oxygenExchangeRatio = 1;
  manager->AtRoomParams(0)->oxygen = 5;
  manager->AtRoomParams(0)->pendingOxygen = 0;
  manager->Ext_OpeningAdd(opening);
  manager->Ext_RoomRemove(2);
  EXPECT_EQ(manager->AtOpening(0)->room2Params, nullptr);
  manager->Ext_UpdateOpening(0, 1);
  EXPECT_EQ(manager->AtRoomParams(0)->pendingOxygen, 0.0f);
  manager->Ext_RoomRemoveAll();
  EXPECT_EQ(manager->GetRooms(), 0u);
}

TEST_F(ManagerScene, ManagerDeletedBeforeItsModels) {
  manager->Ext_RoomAdd();
  Daz_BlazeModel* m = NewModel(Translation(0, 0, 0), 1);
  manager->Ext_FireDataModelAdd(m);
  m->SetManagerPointers(manager, Core::CoreEngine::Instance().particleManager);
  Daz_BlazeModel::PassCallBackAutoRemoveFDM(&Daz_BlazeRegistry::CallBackAutoRemoveFDM);
  delete manager;
  manager = nullptr;
  // The substances belong to the manager, so its destruction has to clear the models' pointers to
  // them.
  EXPECT_EQ(m->AtSphere(0)->substance, nullptr);
  ROOMPARAMS room;
  room.oxygen = 10;
  m->Ext_ModelUpdate(0.5f, &room);  // a sphere without substance takes no part
  extra.clear();
  delete m;  // the callback finds no live manager
  Daz_BlazeModel::PassCallBackAutoRemoveFDM(nullptr);
}
