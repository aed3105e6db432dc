// The fire data model: creation over box meshes, changes, ray tests, touches and states,
// vertex colours, triggers and the model's life cycle.
#include <cmath>
#include <vector>
#include "CoreEngine.h"
#include "FireTestSupport.h"
#include "d3d9software.h"

using firetest::BoxScene;

namespace {

// Keeps the order of the links, so that tests can check the order as well as the set.
std::vector<unsigned> NeighbourIndices(const HEATSPHEREPARAMS& s) {
  std::vector<unsigned> out;
  for (uint32_t n = 0; n < s.neighbourCount; ++n) out.push_back(s.neighbours[n]->index);
  return out;
}

void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

}  // namespace

// Fixes the values that a record has before creation fills it. The key of -1 on each axis differs
// from the keys of created spheres, which start at 1 in the cube test below.
TEST(FireRecords, Defaults) {
  HEATSPHEREPARAMS sphere;
  ExpectVector(sphere.gridKey, -1, -1, -1);
  EXPECT_EQ(sphere.fuelPhase, 1.0f);
  ExpectVector(sphere.flamesSpreadScale, 1, 1, 1);
  ExpectVector(sphere.localSmokeSpreadScale, 1, 1, 1);
  ExpectVector(sphere.smokeSpreadScale, 1, 1, 1);
  EXPECT_EQ(sphere.state, HEATSPHERE_NEUTRAL);
  EXPECT_EQ(sphere.neighbours, nullptr);
  ROOMPARAMS room;
  EXPECT_TRUE(room.matrix == IdentityMatrix());
  EXPECT_TRUE(room.inverseMatrix == IdentityMatrix());
  EXPECT_EQ(room.virtualVolume, 0.0f);
  SUBSTANCEPARAMS substance;
  EXPECT_EQ(substance.name[0], '\0');
  EXPECT_EQ(substance.flammable, 0);
  FDMCHANGE change;
  EXPECT_EQ(change.type, 0);
  OPENINGPARAMS opening;
  EXPECT_EQ(opening.room1Params, nullptr);
}

// Covers both copy construction and assignment. Different pointers with equal contents show that
// the arrays were duplicated and not shared.
TEST(FireRecords, SphereCopiesOwnTheirArrays) {
  HEATSPHEREPARAMS a;
  a.neighbourCount = 1;
  a.neighbours = new HEATSPHEREPARAMS*[1]{&a};
  a.neighbourKeys = new D3DXVECTOR3[1]{D3DXVECTOR3(1, 2, 3)};
  a.vertexCount = 1;
  a.vertexIndices = new uint32_t[1]{7};
  a.vertexPositions = new D3DXVECTOR3[1]{D3DXVECTOR3(0, 0, 0)};
  HEATSPHEREPARAMS b = a;
  EXPECT_NE(b.neighbourKeys, a.neighbourKeys);
  EXPECT_NE(b.vertexIndices, a.vertexIndices);
  EXPECT_EQ(b.vertexIndices[0], 7u);
  ExpectVector(b.neighbourKeys[0], 1, 2, 3);
  HEATSPHEREPARAMS c;
  c = b;
  EXPECT_NE(c.neighbours, b.neighbours);
}

// The box has edges of 2 and centres stand two radii, or 1, apart, at -1, 0 and 1 on each axis.
// That gives 27 candidates, and dropping the inner one leaves 26.
TEST_F(BoxScene, CreatesACubeShellWithKeysAndNeighboursInOrder) {
  Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  ASSERT_EQ(Create(0.5f), 0);
  // 3 x 3 x 3 centres touch the surface, the middle one does not.
  ASSERT_EQ(model->GetSpheres(), 26u);
  const HEATSPHEREPARAMS& first = *model->AtSphere(0);
  ExpectVector(first.position, -1, -1, -1);
  ExpectVector(first.gridKey, 1, 1, 1);
  // From the first corner only the forward neighbours exist. The one along z is index 9, because
  // the nine spheres of the first z layer come before it, and its key is (1, 1, 2).
  EXPECT_EQ(NeighbourIndices(first), (std::vector<unsigned>{1, 3, 9}));
  ExpectVector(first.neighbourKeys[2], 1, 1, 2);
  const HEATSPHEREPARAMS& last = *model->AtSphere(25);
  ExpectVector(last.position, 1, 1, 1);
  ExpectVector(last.gridKey, 3, 3, 3);
  // In the full grid the last corner would be 26, with neighbours 25, 23 and 17. The dropped
  // middle cell comes before all of them, so each number falls by one.
  EXPECT_EQ(NeighbourIndices(last), (std::vector<unsigned>{24, 22, 16}));
  // The model's virtual volume of 8 is divided evenly, about 0.308 a sphere. Fuel is that share
  // times the substance's fuel of 4, about 1.23.
  EXPECT_FLOAT_EQ(first.virtualVolume, 8.0f / 26.0f);
  EXPECT_FLOAT_EQ(first.fuel, 8.0f / 26.0f * 4.0f);
  EXPECT_EQ(first.model, model);
  EXPECT_EQ(model->AtSphere(13)->index, 13u);
  // Every vertex of the box sits on a corner sphere.
  EXPECT_EQ(first.vertexCount, 6u);
  ExpectVector(model->AtParams()->virtualSphereCentre, 0, 0, 0);
  EXPECT_EQ(model->AtParams()->sphereRadius, 0.5f);
}

// The nine spheres are the 3 x 3 centres over x and z. The next layer up in y would be 1 away from
// the flat box, beyond the radius of 0.5, so its cells stay empty.
TEST_F(BoxScene, FlatAxisHasThreeCellsAndOnlyLayerOneOccupied) {
  Box(D3DXVECTOR3(-1, 0, -1), D3DXVECTOR3(1, 0, 1));
  ASSERT_EQ(Create(0.5f), 0);
  ASSERT_EQ(model->GetSpheres(), 9u);
  for (unsigned i = 0; i < model->GetSpheres(); ++i) EXPECT_EQ(model->AtSphere(i)->gridKey.y, 1.0f);
}

TEST_F(BoxScene, SmartFitCentresTheGrid) {
  Box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1.5f, 1.5f, 1.5f));
  // With smart fit the centres run from 0.25 to 1.25, which leaves the same 0.25 at either side of
  // the 1.5 wide box.
  ASSERT_EQ(Create(0.5f, 1), 0);
  // f = (2 x trunc(1.5) x 0.5 - 1.5) x 0.5 = -0.25: the first centre moves a quarter out.
  ExpectVector(model->AtSphere(0)->position, 0.25f, 0.25f, 0.25f);
  model->AtParams();
  // Without smart fit the first centre sits on the box's lowest corner, moved only by the
  // correction offset. The second creation also replaces the spheres of the first.
  ASSERT_EQ(Create(0.5f, 0, D3DXVECTOR3(0.1f, 0, 0)), 0);
  ExpectVector(model->AtSphere(0)->position, 0.1f, 0, 0);
}

// Each row mends the argument that the row before was refused for and leaves the later ones bad,
// so the logged text proves the order of the checks. The id 10 is the first one outside the
// substance table, and the empty collision object has no mesh linked to it. The NaN radius has its
// own row because every ordered comparison with NaN is false, so a plain test for zero or less
// would let it pass.
TEST_F(BoxScene, RefusalsInOrderWithTheirLogTexts) {
  Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  Daz_DX8_CollisionObject* empty = static_cast<Daz_DX8_CollisionObject*>(scene.CreateChannel(HostTypes::CollisionObject));
  struct Case {
    unsigned id;
    SUBSTANCEPARAMS* substance;
    Daz_DX8_ObjectDataChannel* data;
    Daz_DX8_CollisionObject* object;
    float r;
    const char* text;
  } cases[] = {
      {10, nullptr, nullptr, nullptr, 0, "FDM::Ext_ModelCreate().InvalidSubstance"},
      {0, nullptr, nullptr, nullptr, 0, "FDM::Ext_ModelCreate().NoSubstanceParams"},
      {0, &wood, nullptr, nullptr, 0, "FDM::Ext_ModelCreate().NoObjectData"},
      {0, &wood, mesh, nullptr, 0, "FDM::Ext_ModelCreate().NoColObject"},
      {0, &wood, mesh, empty, 0, "FDM::Ext_ModelCreate().ColObjectNotInitialized"},
      {0, &wood, mesh, collision, 0, "FDM::Ext_ModelCreate().InvalidSphereRadius"},
      {0, &wood, mesh, collision, NAN, "FDM::Ext_ModelCreate().InvalidSphereRadius"},
  };
  for (const Case& c : cases) {
    Core::ClearErrorLog();
    EXPECT_EQ(model->Ext_ModelCreate(c.object, identity, c.data, c.r, 0, c.id, c.substance, D3DXVECTOR3(0, 0, 0), 0, 1),
              3);
    // Comparing the whole log, cleared before each row, shows that a refusal writes exactly one
    // line and that no later check runs.
    EXPECT_EQ(Core::ErrorLogLines(), std::vector<std::string>{c.text});
  }
  // Out of memory: a grid of far too many cells.
  EXPECT_EQ(Create(1e-6f), -1);
  // At a radius of 1e-6 the centres are 2e-6 apart, so an edge of 2 needs about a million cells
  // and the grid about 10^18, against a limit of 2^24. This refusal has its own code, -1, and
  // leaves the model without spheres.
  EXPECT_EQ(model->GetSpheres(), 0u);
  Core::ClearErrorLog();
}

// Uses no fixture, so that no device exists. The missing device costs one log line, but creation
// still returns 0 and gives the same 26 spheres as the cube test.
TEST(BlazeModelAlone, CreationWithoutADeviceLogsAndGoesOn) {
  R3oScene scene;
  auto* mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
  auto* collision = static_cast<Daz_DX8_CollisionObject*>(scene.CreateChannel(HostTypes::CollisionObject));
  // The collision object takes its geometry from the linked mesh; without this link creation would
  // refuse it as not initialized.
  collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink);
  firetest::FillBox(*mesh, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  SUBSTANCEPARAMS wood = firetest::Wood();
  Daz_BlazeModel model;
  Core::ClearErrorLog();
  EXPECT_EQ(model.Ext_ModelCreate(collision, IdentityMatrix(), mesh, 0.5f, 0, 0, &wood, D3DXVECTOR3(0, 0, 0), 0, 1), 0);
  EXPECT_EQ(Core::ErrorLogLines(),
            std::vector<std::string>{"Daz_BlazeModel::Ext_ModelCreate().Core::CoreEngine::GetDevice()"});
  EXPECT_EQ(model.GetSpheres(), 26u);
  Core::ClearErrorLog();
}

// A creation that finds no touching cell returns 1 and must leave the earlier spheres, their
// vertex lists and the object data in place. The queue of changes is the exception: it is emptied
// even though the creation fails.
TEST_F(BoxScene, FailedSecondCreationKeepsSpheresTheirVerticesAndObject) {
  Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  ASSERT_EQ(Create(0.5f), 0);
  model->Ext_ModelChangesAddChangeToApply(FDMCHANGE{});
  auto* other = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
  firetest::FillBox(*other, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  // Far off: no cell touches the object.
  EXPECT_EQ(model->Ext_ModelCreate(collision, identity, other, 0.5f, 0, 0, &wood, D3DXVECTOR3(100, 100, 100), 0, 1), 1);
  EXPECT_EQ(model->GetSpheres(), 26u);
  EXPECT_EQ(model->AtParams()->objectData, mesh);
  EXPECT_TRUE(model->AtParams()->changesToApply.empty());
  model->AtSphere(0)->fuelPhase = 0;
  EXPECT_EQ(model->Ext_ModelUpdateObjectData(), 0);
  // Relies on vertex 0 belonging to sphere 0. No fuel left gives red 0 and green 255; the mask
  // leaves alpha out of the comparison. The colour must land in the first mesh, while the one
  // offered to the failed creation keeps its white.
  EXPECT_EQ(mesh->GetVertexColor(0) & 0x00FFFFFFu, 0x0000FF00u);
  EXPECT_EQ(other->GetVertexColor(0), 0xFFFFFFFFu);
}

// Queued indices refer to the numbering before any deletion. The deletion of 2 comes first in the
// queue, yet the move of 3 still reaches the old sphere 3, and the link to 25 still finds the last
// sphere.
TEST_F(BoxScene, ChangesDeleteMoveLinkAndSkip) {
  Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  ASSERT_EQ(Create(0.5f), 0);
  // Copied by value, since after the deletion index 3 names another sphere.
  const D3DXVECTOR3 third = model->AtSphere(3)->position;
  const float radiusBefore = model->AtParams()->virtualSphereRadius;
  // The index is stored as a float and its fraction is cut off, so 2.7 deletes sphere 2.
  FDMCHANGE del{0, 2.7f, {0, 0, 0}, 0};
  FDMCHANGE move{1, 3, {0, 10, 0}, 0};
  // Index 26 is one past the last of the 26 spheres, so this change has no target. It is still
  // recorded among the applied ones, where its value of 9 identifies it.
  FDMCHANGE skipped{3, 26, {0, 0, 0}, 9};
  FDMCHANGE link{2, 0, {0, 0, 0}, 25};
  for (const FDMCHANGE& c : {del, move, skipped, link}) model->Ext_ModelChangesAddChangeToApply(c);
  model->Ext_ModelChangesApply(1);
  ASSERT_EQ(model->GetSpheres(), 25u);
  // The sphere that was index 3 is now index 2, moved.
  ExpectVector(model->AtSphere(2)->position, third.x, third.y + 10, third.z);
  EXPECT_EQ(model->AtSphere(2)->index, 2u);
  // The link made before the deletion survives it through the keys.
  std::vector<unsigned> n0 = NeighbourIndices(*model->AtSphere(0));
  // The link was made to sphere 25, which became 24 when sphere 2 went.
  EXPECT_NE(std::find(n0.begin(), n0.end(), 24u), n0.end());
  EXPECT_EQ(model->Ext_GetAppliedChanges(), 4u);
  EXPECT_EQ(model->Ext_AtAppliedChange(2)->value, 9.0f);
  EXPECT_EQ(model->Ext_AtAppliedChange(4), nullptr);
  EXPECT_TRUE(model->AtParams()->changesToApply.empty());
  // One sphere moved up by 10 stretches the model, so the bounding sphere has to be worked out
  // again after the changes.
  EXPECT_GT(model->AtParams()->virtualSphereRadius, radiusBefore);

  // Deleting every sphere deletes none; the queue is kept for a zero argument.
  for (unsigned i = 0; i < 25; ++i) model->Ext_ModelChangesAddChangeToApply(FDMCHANGE{0, float(i), {0, 0, 0}, 0});
  model->Ext_ModelChangesApply(0);
  // A batch that would leave the model empty has its deletions dropped as a whole, not just the
  // last one.
  EXPECT_EQ(model->GetSpheres(), 25u);
  EXPECT_EQ(model->AtParams()->changesToApply.size(), 25u);
}

TEST_F(BoxScene, RayTests) {
  Box(D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(1, 0.1f, 0.1f));
  D3DXVECTOR3 start(-5, 0, 0), along(1, 0, 0);
  // 77 is neither a valid index here nor the -1 of a miss, so it shows whether the call wrote to
  // the argument.
  int hit = 77;
  model->Ext_ModelRayTest(start, along, 10, hit);
  EXPECT_EQ(hit, 77);  // no spheres: untouched
  ASSERT_EQ(Create(0.5f), 0);  // spheres at x = 0 and 1
  ASSERT_EQ(model->GetSpheres(), 2u);
  model->AtSphere(0)->radius = 0.01f;  // the model's radius counts, not the sphere's
  // The ray of length 4 ends at x = -1, short of sphere 0, which starts at -0.5. The ray from 0.2
  // is kept to length 0.2 so that it cannot reach sphere 1, whose surface starts no nearer than
  // 0.5; otherwise the miss of sphere 0 would be hidden by a hit on the other.
  struct Ray {
    D3DXVECTOR3 start, dir;
    float length;
    int expected;
  } rays[] = {
      {{-5, 0, 0}, {1, 0, 0}, 10, 0},     // nearest wins
      {{6, 0, 0}, {-1, 0, 0}, 10, 1},     // from the other side
      {{-5, 0, 0}, {1, 0, 0}, 4, -1},     // too short
      {{-0.2f, 0, 0}, {1, 0, 0}, 10, 0},  // inside, centre ahead: distance 0
      {{0.2f, 0, 0}, {1, 0, 0}, 0.2f, -1}, // inside sphere 0, its centre behind: a miss
      {{-5, 0.3f, 0}, {1, 0, 0}, 10, 0},  // passes within the model radius
      {{-5, 0.6f, 0}, {1, 0, 0}, 10, -1},
  };
  // The hit variable is carried from row to row, so a miss must write -1 and cannot just leave the
  // last index standing.
  for (Ray& ray : rays) {
    model->Ext_ModelRayTest(ray.start, ray.dir, ray.length, hit);
    EXPECT_EQ(hit, ray.expected) << ray.start.x << " " << ray.start.y;
  }
}

// The steps build on each other: later ones depend on the states, fuel phase and water left by
// earlier ones. A virtual volume of 2 over two spheres gives each a volume of 1, so full fuel is 4
// and full water is 2.
TEST_F(BoxScene, TouchPaintStateAndWater) {
  Box(D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(1, 0.1f, 0.1f));
  ASSERT_EQ(Create(0.5f, 0, D3DXVECTOR3(0, 0, 0), 2), 0);
  HEATSPHEREPARAMS* s0 = model->AtSphere(0);
  HEATSPHEREPARAMS* s1 = model->AtSphere(1);
  // Takes effect after creation because the spheres point at this record and do not hold a copy.
  wood.coolResistance = 0.5f;
  // Touch: tiny differences do nothing; cooling takes the cool resistance.
  s0->temperature = 100;
  model->Ext_SphereTouchWithTemperature(0, 100.00005f, 1, 1);
  EXPECT_EQ(s0->temperature, 100.0f);
  model->Ext_SphereTouchWithTemperature(0, 0, 1, 0.5f);
  // The step from 100 to 0 is halved by the factor and halved again by the cool resistance: 100 -
  // 100 x 0.5 x 0.5 = 75.
  EXPECT_FLOAT_EQ(s0->temperature, 75.0f);
  // Above the ignition temperature with fire, not above the combustion one without.
  model->Ext_SphereTouchWithTemperature(0, 300, 0, 1);
  EXPECT_EQ(s0->state, HEATSPHERE_NEUTRAL);
  model->Ext_SphereTouchWithTemperature(1, 300, 1, 1);
  EXPECT_EQ(s1->state, HEATSPHERE_ONFIRE);
  EXPECT_EQ(model->AtParams()->spheresOnFire, 1u);
  // Index 5 is past the two spheres, and the call has to return without touching any.
  model->Ext_SphereTouchWithTemperature(5, 300, 1, 1);

  // Set state: on fire only below soak phase 0.5; other states as given.
  const eHEATSPHERESTATE onFire = HEATSPHERE_ONFIRE, burned = HEATSPHERE_BURNEDOUT;
  const float half = 50, quarter = 25;
  model->Ext_SphereSetState(0, nullptr, nullptr, nullptr, &half);
  // The arguments are percentages, so 50 becomes phase 0.5, and the water is that phase times the
  // capacity of 2, which is 1.
  EXPECT_FLOAT_EQ(s0->soakPhase, 0.5f);
  EXPECT_FLOAT_EQ(s0->soak, 0.5f * 2 * 1);
  model->Ext_SphereSetState(0, &onFire, nullptr, nullptr, nullptr);
  // A phase of exactly 0.5 already prevents burning; the limit itself is excluded.
  EXPECT_EQ(s0->state, HEATSPHERE_NEUTRAL);
  model->Ext_SphereSetState(0, nullptr, nullptr, nullptr, &quarter);
  // The value named half serves here as a temperature of 50, not as a percentage. The water was
  // lowered to phase 0.25 first, so the sphere can now burn.
  model->Ext_SphereSetState(0, &onFire, &quarter, &half, nullptr);
  EXPECT_EQ(s0->state, HEATSPHERE_ONFIRE);
  EXPECT_FLOAT_EQ(s0->fuel, 0.25f * 4 * 1);
  EXPECT_FLOAT_EQ(s0->fuelPhase, 0.25f);
  EXPECT_EQ(s0->temperature, 50.0f);
  // Sphere 1 has been on the list since the touch, so this one is the second.
  EXPECT_EQ(model->AtParams()->spheresOnFire, 2u);
  model->Ext_SphereSetState(1, &burned, nullptr, nullptr, nullptr);
  EXPECT_EQ(s1->state, HEATSPHERE_BURNEDOUT);
  // The burned-out sphere is not taken off the list at once. It stays there with its timer at 1
  // until it is removed.
  EXPECT_EQ(s1->extinguishTimer, 1.0f);
  // Re-adding a listed sphere clears its timer; removing an unlisted one changes nothing.
  model->SphereOnFire(s1, 1);
  EXPECT_EQ(s1->extinguishTimer, 0.0f);
  model->SphereOnFire(s1, 0);
  model->SphereOnFire(s1, 0);
  EXPECT_EQ(model->AtParams()->spheresOnFire, 1u);
  // Sphere 1 was listed first, so its removal has to close the gap and bring sphere 0 to slot 0.
  EXPECT_EQ(model->AtSphereOnFireParams(0), s0);

  // Paint: fuel from the new substance's capacity and the fuel phase.
  SUBSTANCEPARAMS oil = firetest::Wood();
  oil.fuel = 10;
  model->Ext_SpherePaintWithSubstance(0, 3, nullptr);
  // A null substance is refused, and the sphere keeps the old one.
  EXPECT_EQ(s0->substance, &wood);
  model->Ext_SpherePaintWithSubstance(0, 3, &oil);
  EXPECT_EQ(s0->substanceId, 3u);
  // The fuel phase of 0.25 survives the new paint, so the fuel is a quarter of the new capacity of
  // 10, or 2.5.
  EXPECT_FLOAT_EQ(s0->fuel, 10 * 0.25f * 1);

  // Water: shared among the spheres reached, capped by the soaking factor and the capacity.
  s0->soak = 0;
  s1->soak = 0;
  model->Ext_AddWater(D3DXVECTOR3(0.5f, 0, 0), 0.1f, 1.0f, 0.5f);
  // An amount of 1 over 0.5 seconds is 0.5, and two spheres are reached, so each gets 0.25.
  EXPECT_FLOAT_EQ(s0->soak, 0.25f);
  EXPECT_FLOAT_EQ(s1->soak, 0.25f);
  model->Ext_AddWater(D3DXVECTOR3(0, 0, 0), 0.1f, 100.0f, 1.0f);  // s1 is 1 away: not reached
  // 100 units are offered, but the soaking factor lets in only 1 during this second: 0.25 + 1 =
  // 1.25.
  EXPECT_FLOAT_EQ(s0->soak, 1.25f);
  EXPECT_FLOAT_EQ(s1->soak, 0.25f);
  for (int i = 0; i < 3; ++i) model->Ext_AddWater(D3DXVECTOR3(0, 0, 0), 0.1f, 100.0f, 1.0f);
  // The first of the three calls would bring 2.25 and is cut to the capacity; the others add
  // nothing.
  EXPECT_FLOAT_EQ(s0->soak, 2.0f);  // capacity 2 x volume 1
  model->Ext_AddWater(D3DXVECTOR3(0, 0, 0), 0.1f, 0.0f, 1.0f);
  FDM_ADDWATER block{D3DXVECTOR3(1, 0, 0), 0.1f, 0.5f, 1.0f};
  model->CE_ExecuteTrigger(0, &block);
  // The trigger's block reaches sphere 1 alone, which takes the whole 0.5 on top of its 0.25.
  EXPECT_FLOAT_EQ(s1->soak, 0.75f);
}

TEST_F(BoxScene, VertexColoursAndTriggers) {
  Box(D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(1, 0.1f, 0.1f));
  // There are no spheres yet, so there is nothing to colour and the call reports -1.
  EXPECT_EQ(model->Ext_ModelUpdateObjectData(), -1);
  ASSERT_EQ(Create(0.5f), 0);
  HEATSPHEREPARAMS* s0 = model->AtSphere(0);
  // Ties go to the first sphere: a vertex at x = 0.5 would be equally near both.
  ASSERT_GT(s0->vertexCount, 0u);
  s0->fuelPhase = -0.25f;
  s0->soakPhase = 0.5f;
  model->AtSphere(1)->fuelPhase = 0.5f;
  EXPECT_EQ(model->Ext_ModelUpdateObjectData(), 0);
  // Red is the fuel phase, green is one minus it and blue is the soak phase. The phase of -0.25 is
  // clamped to 0, giving red 00 and green FF, and 0.5 x 255 = 127.5 is cut to 7F. Sphere 1 at half
  // fuel therefore gets 7F in both red and green.
  EXPECT_EQ(mesh->GetVertexColor(s0->vertexIndices[0]), 0xFF00FF7Fu);
  EXPECT_EQ(mesh->GetVertexColor(model->AtSphere(1)->vertexIndices[0]), 0xFF7F7F00u);

  Core::SimpleParticlesBuffer* buffer = nullptr;
  // Triggers 1 to 5 answer by writing through the data pointer, so the caller must pass storage of
  // the matching type.
  model->CE_ExecuteTrigger(1, &buffer);
  EXPECT_EQ(buffer, model->AtVisual()->AtVisualFlames());
  model->CE_ExecuteTrigger(2, &buffer);
  EXPECT_EQ(buffer, model->AtVisual()->AtVisualLocalSmoke());
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 1, 2, 3);
  // A step of 0.06 is just over the history interval of 0.05, so a single call stores an entry and
  // leaves the 0.01 read back below.
  model->Ext_ModelSetMatrix(moved, 0.06f);
  D3DXMATRIX copy;
  model->CE_ExecuteTrigger(3, &copy);
  EXPECT_TRUE(copy == moved);
  // Trigger 4 copies the whole history, so the block needs room for all the matrices.
  std::vector<D3DXMATRIX> history(FDM_Visual::kRecentMatrices);
  model->CE_ExecuteTrigger(4, history.data());
  EXPECT_TRUE(history[0] == moved);
  float timer = -1;
  model->CE_ExecuteTrigger(5, &timer);
  EXPECT_FLOAT_EQ(timer, 0.01f);
  model->CE_ExecuteTrigger(0, nullptr);
}

TEST_F(BoxScene, VertexTiesGoToTheFirstSphere) {
  Box(D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(1, 0.1f, 0.1f));
  ASSERT_EQ(Create(0.5f), 0);
  auto* halfway = static_cast<Daz_DX8_ObjectDataChannel*>(scene.CreateChannel(HostTypes::ObjectData));
  halfway->SetVertexCount(2);
  halfway->SetVertexPosition(D3DXVECTOR3(0.5f, 0, 0), 0);
  halfway->SetVertexPosition(D3DXVECTOR3(0.9f, 0, 0), 1);
  // Swapping the object data by hand does not reassign the vertices; the apply below does, even
  // with an empty queue.
  model->AtParams()->objectData = halfway;
  model->Ext_ModelChangesApply(1);  // assignment runs after every apply
  ASSERT_EQ(model->AtSphere(0)->vertexCount, 1u);
  EXPECT_EQ(model->AtSphere(0)->vertexIndices[0], 0u);
  ASSERT_EQ(model->AtSphere(1)->vertexCount, 1u);
  EXPECT_EQ(model->AtSphere(1)->vertexIndices[0], 1u);
}

namespace {
// The callback is a plain function pointer without user data, so what it receives has to be kept
// in globals.
Daz_BlazeModel* g_removed = nullptr;
Daz_BlazeRegistry* g_from = nullptr;
void Remember(Daz_BlazeModel* model, Daz_BlazeRegistry* manager) {
  g_removed = model;
  g_from = manager;
}
}  // namespace

TEST(BlazeModelAlone, DestructionCallsTheCallbackAndUnregisters) {
  Core::ParticleManager* particles = Core::CoreEngine::Instance().particleManager;
  ASSERT_NE(particles, nullptr);
  auto* model = new Daz_BlazeModel;
  // A made-up address that is only stored and compared. Following it would crash, so the model
  // must not use its manager during destruction.
  auto* manager = reinterpret_cast<Daz_BlazeRegistry*>(0x1234);
  EXPECT_EQ(model->SetManagerPointers(nullptr, particles), 3);
  // The refused call must leave the manager unset, even though its particle manager was valid.
  EXPECT_EQ(model->AtManager(), nullptr);
  EXPECT_EQ(model->SetManagerPointers(manager, particles), 0);
  // Gives the destructor an entry to take out; without it the last check would pass trivially.
  particles->FireDataModels()->RegisterFDM(model, nullptr, 1);
  Daz_BlazeModel::PassCallBackAutoRemoveFDM(&Remember);
  delete model;
  // The callback is static and shared by all models, so leaving it set would let models of other
  // tests overwrite the globals.
  Daz_BlazeModel::PassCallBackAutoRemoveFDM(nullptr);
  EXPECT_EQ(g_removed, model);
  EXPECT_EQ(g_from, manager);
  // The model is gone by now, and its address serves only as a key for the lookup.
  EXPECT_EQ(particles->FireDataModels()->Find(model), nullptr);
}
