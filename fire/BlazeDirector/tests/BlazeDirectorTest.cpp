// The fire command, loaded as the host loads it, over a manager and models of their plug-ins.
#include <cmath>
#include "BlazeDirectorTestSupport.h"

using blazetest::CommandScene;

// Pins the mode table: row positions, link counts, link names and directions. The other tests
// address links by bare number, so a link inserted or moved in a row changes what they set.
TEST(BlazeDirectorModes, TableMatchesTheCommandsLinks) {
  const auto& modes = blazedirector::Modes();
  ASSERT_EQ(modes.size(), 59u);
  EXPECT_STREQ(modes[0].name, "Undefined");
  EXPECT_STREQ(modes[58].name, "DFDMGetDFDMs");
  const blazedirector::ModeRow* create = blazedirector::FindMode("FDM_ModelCreate");
  ASSERT_EQ(create->links.size(), 9u);
  EXPECT_TRUE(create->links[0].output);
  EXPECT_STREQ(create->links[7].name, "smart fit?");
  // The two frame time links are spelled differently, and both spellings are pinned as they stand.
  EXPECT_STREQ(blazedirector::FindMode("FDM_ModelSetMatrix")->links[2].name, "frame time");
  EXPECT_STREQ(blazedirector::FindMode("RoomUpdate")->links[1].name, "frametime");
  const blazedirector::ModeRow* set = blazedirector::FindMode("SUBST_SetParams");
  ASSERT_EQ(set->links.size(), 25u);
  EXPECT_STREQ(set->links[0].name, "substance id [0::9]");
  EXPECT_STREQ(set->links[1].name, "name [max 127 chars]");
  EXPECT_STREQ(blazedirector::FindMode("SUBST_GetParams")->links[1].name, "name");
  // Setting and getting a substance use the same link numbers. In the getter the id on link 0
  // stays an input, while the last field, link 24, is an output.
  EXPECT_FALSE(blazedirector::FindMode("SUBST_GetParams")->links[0].output);
  EXPECT_TRUE(blazedirector::FindMode("SUBST_GetParams")->links[24].output);
  EXPECT_EQ(blazedirector::FindMode("FDM_RenderHeat")->links[5].kind, blazedirector::Kind::VectorList);
  EXPECT_STREQ(blazedirector::FindMode("FDM_VisualSmokeSetParams")->links[20].name, "velocity y friction [%]");
}

// Covers creation by type id, the choice of a mode and the two checks made before a mode runs:
// particle manager and fire manager.
TEST_F(CommandScene, ConstructionChoiceAndUndefined) {
  Daz_BlazeDirector* c = dynamic_cast<Daz_BlazeDirector*>(scene->CreateChannel(Daz_BlazeDirector::TypeGuid()));
  ASSERT_NE(c, nullptr);
  // The table has 59 rows, but the count given to the host leaves out row 0, "Undefined". Asking
  // for that name is refused with 1, where an accepted mode gives 0.
  EXPECT_EQ(c->CCI_GetModes(), 58u);
  EXPECT_STREQ(c->GetChannelName(), "Kiln_Command");
  EXPECT_EQ(c->CCI_SetMode("Undefined"), 1);
  // No command: both checks, nothing more.
  c->SetFloat(7);
  EXPECT_EQ(Run(c), 7.0f);
  EXPECT_TRUE(globalEngine->GetDebugMessages(1).empty());
  // The mode is chosen here by its display text "room :: update", while FindMode knows the same
  // row as "RoomUpdate". The choice also renames the channel and leaves one child per link of the
  // row.
  ASSERT_EQ(c->CCI_SetMode("room :: update"), 0);
  EXPECT_STREQ(c->GetChannelName(), "KilnC_RoomUpdate");
  EXPECT_EQ(c->GetChildCount(), 2);
  EXPECT_STREQ(c->GetChildCreateType(1)->linkName, "frametime");

  Core::ParticleManager* own = Core::CoreEngine::Instance().particleManager;
  Core::CoreEngine::Instance().particleManager = nullptr;
  EXPECT_EQ(Run(c), 1.0f);
  EXPECT_EQ(LastMessage(), "Cinder.NoParticlePanager");
  // Restored before the next step, so that the failure below can come from the deleted fire
  // manager alone.
  Core::CoreEngine::Instance().particleManager = own;

  // The command looks the fire manager up again at each call, so deleting the channel shows at the
  // very next run.
  scene->DeleteChannel(manager);
  // The run before left 1 in the value. Overwriting it with 7 proves that the 1 expected next was
  // written by this run.
  c->SetFloat(7);
  EXPECT_EQ(Run(c), 1.0f);
  EXPECT_EQ(LastMessage(), "Cinder.NoFirePropagationMagnager");
}

TEST_F(CommandScene, LinkCreationIntegersAndTheThresholdList) {
  Daz_BlazeDirector* info = Command("FDM_ModelInfo");
  // The link's argument is 1 for the inputs checked here and 0 for the outputs. The model link
  // shows both: it is an input of FDM_ModelInfo and the output of FDM_ModelCreate.
  EXPECT_EQ(info->GetChildCreateType(0)->argument, 1);
  EXPECT_EQ(info->GetChildCreateType(1)->argument, 0);
  EXPECT_EQ(info->GetChildCreateType(0)->acceptedType.typeGuid, Daz_BlazeModel::TypeGuid());
  Daz_BlazeDirector* heat = Command("FDM_RenderHeat");
  // The colour list has no fixed place, hence -1, since several vectors may hang under the one
  // link. An ordinary link carries its own number.
  EXPECT_EQ(heat->GetChildCreateType(5)->createIndex, -1);
  EXPECT_EQ(heat->GetChildCreateType(4)->createIndex, 4);
  Daz_BlazeDirector* create = Command("FDM_ModelCreate");
  EXPECT_EQ(create->GetChildCreateType(0)->argument, 0);
  EXPECT_EQ(create->GetChildCreateType(1)->argument, 1);
  EXPECT_EQ(create->GetChildCreateType(1)->acceptedType.typeGuid, HostTypes::CollisionObject);
}

// Starts from a fully linked command and spoils one link at a time, checking both code and
// message. Links 6 and 7 are not in the table of required links.
TEST_F(CommandScene, ModelCreateChecksInOrder) {
  Daz_BlazeModel* model = NewModel();
  Daz_BlazeDirector* c = Creator(model);
  struct Step {
    int link;
    float code;
    const char* text;
  } steps[] = {
      {0, 105, "Cinder::MODE_FDM_MODEL_CREATE.NoFDM"},
      {1, 105, "Cinder::MODE_FDM_MODEL_CREATE.NoColObject"},
      {2, 105, "Cinder::MODE_FDM_MODEL_CREATE.NoMatrix"},
      {3, 105, "Cinder::MODE_FDM_MODEL_CREATE.NoObjectData"},
      {4, 105, "Cinder::MODE_FDM_MODEL_CREATE.NoSphereRadius"},
      {5, 105, "Cinder::MODE_FDM_MODEL_CREATE.NoSubstance"},
      {8, 105, "Cinder::MODE_FDM_MODEL_CREATE.NoVirtualVolume"},
  };
  for (const Step& step : steps) {
    // The good link is put back after each step. Otherwise the next step could stop at the earlier
    // missing link and report that one's text.
    R3o_Channel* kept = c->GetChild(step.link);
    c->SetChild(nullptr, step.link);
    EXPECT_EQ(Run(c), step.code) << step.link;
    EXPECT_EQ(LastMessage(), step.text);
    c->SetChild(kept, step.link);
  }
  struct Bad {
    int link;
    float value;
    const char* text;
  } bad[] = {{4, 0, "Cinder::MODE_FDM_MODEL_CREATE.InvalidSphereRadius"},
             {5, 10, "Cinder::MODE_FDM_MODEL_CREATE.InvalidSubstance"},
             {5, -1, "Cinder::MODE_FDM_MODEL_CREATE.InvalidSubstance"},
             {8, 0, "Cinder::MODE_FDM_MODEL_CREATE.InvalidVirtualVolume"}};
  for (const Bad& b : bad) {
    auto* value = static_cast<Daz_FloatChannel*>(c->GetChild(b.link));
    const float kept = value->GetFloat();
    value->SetFloat(b.value);
    EXPECT_EQ(Run(c), 106.0f) << b.link;
    EXPECT_EQ(LastMessage(), b.text);
    value->SetFloat(kept);
  }
  // A linked collision object without geometry counts as a bad value, 106, and not as a missing
  // link, 105.
  auto* empty = static_cast<Daz_DX8_CollisionObject*>(scene->CreateChannel(HostTypes::CollisionObject));
  c->SetChild(empty, 1);
  EXPECT_EQ(Run(c), 106.0f);
  EXPECT_EQ(LastMessage(), "Cinder::MODE_FDM_MODEL_CREATE.ColObjectNotInitialized");
  c->SetChild(collision, 1);
  EXPECT_EQ(Run(c), 0.0f);
  // The box from -1 to 1 spans three cells on each axis, 27 in all. The middle cell touches no
  // surface and gets no sphere, which leaves 26.
  EXPECT_EQ(model->GetSpheres(), 26u);
  EXPECT_EQ(model->AtSphere(0)->substance, manager->AtSubstance(0));
  // Link 6 shifts the cells away from the mesh. The links themselves are valid, so the answer is
  // 1, the failure of the creation, and not 105 or 106.
  c->SetChild(Vector(100, 100, 100), 6);  // no cell touches the object
  EXPECT_EQ(Run(c), 1.0f);
}

TEST_F(CommandScene, AddRemoveInfoAndRayTest) {
  Daz_BlazeModel* model = NewModel();
  ASSERT_EQ(Run(Creator(model)), 0.0f);
  Daz_BlazeDirector* add = Command("FDM_ModelAddToManager");
  EXPECT_EQ(Run(add), 105.0f);
  add->SetChild(model, 0);
  add->SetChild(collision, 1);
  add->SetChild(Value(1), 2);
  EXPECT_EQ(Run(add), 0.0f);
  Core::EPM_FireDataModels* emitter = Core::CoreEngine::Instance().particleManager->FireDataModels();
  // Adding registers the model in two places, the particle manager's emitter and the fire manager.
  // The removal at the end must empty both.
  ASSERT_NE(emitter->Find(model), nullptr);
  // The 1 on link 2 marks the entry as dynamic.
  EXPECT_EQ(emitter->Find(model)->dynamic, 1);
  EXPECT_EQ(manager->GetDFDMs(), 1u);
  // The callback is static, so one hook serves every model.
  EXPECT_EQ(Daz_BlazeModel::ms_pCB, &Daz_BlazeRegistry::CallBackAutoRemoveFDM);

  Daz_BlazeDirector* info = Command("FDM_ModelInfo");
  info->SetChild(model, 0);
  // Outputs are written into the linked channels. They start at -1, a value the mode would not
  // give, so a link left unwritten shows up.
  Daz_FloatChannel* count = Value(-1);
  Daz_FloatChannel* radius = Value(-1);
  info->SetChild(count, 1);
  info->SetChild(radius, 2);
  Run(info);
  EXPECT_EQ(count->GetFloat(), 26.0f);
  EXPECT_EQ(radius->GetFloat(), 0.5f);

  Daz_BlazeDirector* ray = Command("FDM_ModelRayTest");
  ray->SetChild(model, 0);
  // The ray runs along the box edge y = z = -1 and passes the spheres at x = -1, 0 and 1 within
  // its length of 10. The nearest one, sphere 0, is reported.
  ray->SetChild(Vector(-5, -1, -1), 1);
  ray->SetChild(Vector(1, 0, 0), 2);
  ray->SetChild(Value(10), 3);
  Daz_FloatChannel* hit = Value(-7);
  Daz_VectorChannel* where = Vector(0, 0, 0);
  Daz_FloatChannel* hitRadius = Value(0);
  ray->SetChild(hit, 4);
  ray->SetChild(where, 5);
  ray->SetChild(hitRadius, 6);
  Run(ray);
  EXPECT_EQ(hit->GetFloat(), 0.0f);
  // The position given is the centre of the sphere, x = -1, and not the point where the ray enters
  // it at -1.5.
  EXPECT_EQ(where->GetVector().x, -1.0f);
  EXPECT_EQ(hitRadius->GetFloat(), 0.5f);

  Daz_BlazeDirector* remove = Command("FDM_ModelRemoveFromManager");
  remove->SetChild(model, 0);
  Run(remove);
  EXPECT_EQ(manager->GetDFDMs(), 0u);
  EXPECT_EQ(emitter->Find(model), nullptr);
}

TEST_F(CommandScene, TouchPaintAndSetStateChoices) {
  Daz_BlazeModel* model = NewModel();
  ASSERT_EQ(Run(Creator(model)), 0.0f);
  Daz_BlazeDirector* touch = Command("FDM_SphereTouchWithTemperature");
  touch->SetChild(model, 0);
  EXPECT_EQ(Run(touch), 105.0f);
  touch->SetChild(Value(3), 1);
  touch->SetChild(Value(300), 2);
  // A negative value on link 4 is rejected with 106; the same command then runs with 1.
  touch->SetChild(Value(-1), 4);
  EXPECT_EQ(Run(touch), 106.0f);
  touch->SetChild(Value(1), 4);
  EXPECT_EQ(Run(touch), 0.0f);
  EXPECT_EQ(model->AtSphere(3)->temperature, 300.0f);
  EXPECT_EQ(model->AtSphere(3)->state, HEATSPHERE_NEUTRAL);  // unlinked touch flag: combustion temperature
  // With the touch flag linked as 1, the sphere catches fire at 301. Without the flag, 300 warmed
  // it and left its state neutral.
  touch->SetChild(Value(1), 3);
  touch->SetChild(Value(301), 2);
  EXPECT_EQ(Run(touch), 0.0f);
  EXPECT_EQ(model->AtSphere(3)->state, HEATSPHERE_ONFIRE);

  Daz_BlazeDirector* paint = Command("FDM_SpherePaintWithSubstance");
  paint->SetChild(model, 0);
  paint->SetChild(Value(2), 1);
  // Ids end at 9, so 10 is the first one refused.
  paint->SetChild(Value(10), 2);
  EXPECT_EQ(Run(paint), 106.0f);
  static_cast<Daz_FloatChannel*>(paint->GetChild(2))->SetFloat(4);
  EXPECT_EQ(Run(paint), 0.0f);
  EXPECT_EQ(model->AtSphere(2)->substance, manager->AtSubstance(4));

  Daz_BlazeDirector* sphere = Command("FDM_SphereSetState");
  sphere->SetChild(model, 0);
  // The model has 26 spheres, numbered 0 to 25, so 26 is just past the end. Further down, state 3
  // is just past the valid states 0 to 2.
  sphere->SetChild(Value(26), 1);
  EXPECT_EQ(Run(sphere), 106.0f);
  static_cast<Daz_FloatChannel*>(sphere->GetChild(1))->SetFloat(0);
  sphere->SetChild(Value(3), 2);
  EXPECT_EQ(Run(sphere), 106.0f);
  static_cast<Daz_FloatChannel*>(sphere->GetChild(2))->SetFloat(2);
  // Link 3 stays empty and link 4 gives the temperature: each value of a set-state mode can be
  // linked by itself.
  sphere->SetChild(Value(123), 4);
  EXPECT_EQ(Run(sphere), 0.0f);
  EXPECT_EQ(model->AtSphere(0)->state, HEATSPHERE_BURNEDOUT);
  EXPECT_EQ(model->AtSphere(0)->temperature, 123.0f);

  Daz_BlazeDirector* part = Command("FDM_ModelSetStateVSB");
  part->SetChild(model, 0);
  part->SetChild(Vector(1, 1, 1), 1);
  // The corner's direct neighbours lie 1 away and the diagonal ones about 1.41. A radius of 1.01
  // takes the former with a little room for rounding.
  part->SetChild(Value(1.01f), 2);
  part->SetChild(Value(1), 3);
  EXPECT_EQ(Run(part), 0.0f);
  // (1, 1, 1) and its three neighbours one away.
  unsigned burning = 0;
  for (unsigned i = 0; i < model->GetSpheres(); ++i) burning += model->AtSphere(i)->state == HEATSPHERE_ONFIRE;
  EXPECT_EQ(burning, 1u + 4u);  // with sphere 3 from the touch

  Daz_BlazeDirector* whole = Command("FDM_ModelSetState");
  whole->SetChild(model, 0);
  // State 0 for the whole model also resets sphere 0, which was burned out, along with the five
  // burning ones.
  whole->SetChild(Value(0), 1);
  EXPECT_EQ(Run(whole), 0.0f);
  for (unsigned i = 0; i < model->GetSpheres(); ++i) EXPECT_EQ(model->AtSphere(i)->state, HEATSPHERE_NEUTRAL);
}

TEST_F(CommandScene, RoomsAndOpenings) {
  Daz_BlazeDirector* add = Command("RoomAddToManager");
  Daz_FloatChannel* added = Value(-1);
  add->SetChild(added, 0);
  Run(add);
  // The output gives the index of the room just added, so the second run reports 1.
  Run(add);
  EXPECT_EQ(added->GetFloat(), 1.0f);
  Daz_BlazeDirector* set = Command("RoomSetState");
  set->SetChild(Value(1), 0);
  set->SetChild(Value(5), 1);
  // A virtual volume of -1 is a permitted setting and is stored unchanged, unlike in model
  // creation, where the volume must be above 0.
  set->SetChild(Value(-1), 5);
  Run(set);
  EXPECT_EQ(manager->AtRoomParams(1)->oxygen, 5.0f);
  EXPECT_EQ(manager->AtRoomParams(1)->virtualVolume, -1.0f);
  Daz_BlazeDirector* get = Command("RoomGetState");
  get->SetChild(Value(1), 0);
  Daz_FloatChannel* oxygen = Value(0);
  get->SetChild(oxygen, 1);
  Run(get);
  EXPECT_EQ(oxygen->GetFloat(), 5.0f);

  Daz_BlazeDirector* open = Command("OpeningAddToManager");
  open->SetChild(Value(0), 0);
  // Rooms 0 and 1 exist, so an opening to room 2 is dropped and the count stays 0.
  open->SetChild(Value(2), 1);
  Run(open);
  EXPECT_EQ(manager->GetOpenings(), 0u);  // room 2 does not exist
  static_cast<Daz_FloatChannel*>(open->GetChild(1))->SetFloat(1);
  Run(open);
  ASSERT_EQ(manager->GetOpenings(), 1u);
  // The opening points at the room's own parameters, so later changes to the room show through it.
  EXPECT_EQ(manager->AtOpening(0)->room2Params, manager->AtRoomParams(1));

  Daz_BlazeDirector* remove = Command("RoomRemoveFromManager");
  // An index of -1 removes all rooms at once.
  remove->SetChild(Value(-1), 0);
  Run(remove);
  EXPECT_EQ(manager->GetRooms(), 0u);
}

TEST_F(CommandScene, SubstanceSetAndGet) {
  Daz_BlazeDirector* set = Command("SUBST_SetParams");
  set->SetChild(Value(3), 0);
  auto* name = static_cast<Daz_StringChannel*>(scene->CreateChannel(HostTypes::Text));
  name->SetString("pine");
  set->SetChild(name, 1);
  // Equal minimum and maximum give a span of 0. Its reciprocal is stored as 0, so no division by
  // zero takes place.
  set->SetChild(Value(100), 4);  // minimum
  set->SetChild(Value(100), 5);  // maximum
  // Resistances are linked as plain numbers and stored as reciprocals: 4 becomes 0.25. A
  // resistance of 0 has no reciprocal and is stored as 0.
  set->SetChild(Value(4), 10);   // heat resistance
  set->SetChild(Value(0), 11);   // cool resistance
  manager->AtSubstance(3)->flammable = 1;
  Run(set);
  SUBSTANCEPARAMS* s = manager->AtSubstance(3);
  EXPECT_STREQ(s->name, "pine");
  EXPECT_EQ(s->heatResistance, 0.25f);
  EXPECT_EQ(s->coolResistance, 0.0f);
  EXPECT_EQ(s->temperatureSpanReciprocal, 0.0f);
  EXPECT_EQ(s->flammable, 1);  // unlinked: kept

  Daz_BlazeDirector* get = Command("SUBST_GetParams");
  get->SetChild(Value(3), 0);
  Daz_FloatChannel* heat = Value(0);
  // Starts at 9 so that the 0 expected below must have been written. The getter turns the
  // reciprocals back: 0.25 reads as 4, and a stored 0 reads as 0.
  Daz_FloatChannel* cool = Value(9);
  Daz_FloatChannel* flammable = Value(9);
  get->SetChild(heat, 10);
  get->SetChild(cool, 11);
  get->SetChild(flammable, 6);
  Run(get);
  EXPECT_EQ(heat->GetFloat(), 4.0f);
  EXPECT_EQ(cool->GetFloat(), 0.0f);
  EXPECT_EQ(flammable->GetFloat(), 1.0f);
}

TEST_F(CommandScene, ChangesAndAppliedChanges) {
  Daz_BlazeModel* model = NewModel();
  ASSERT_EQ(Run(Creator(model)), 0.0f);
  Daz_BlazeDirector* move = Command("FDM_ChangesSphMove");
  move->SetChild(model, 0);
  move->SetChild(Value(1), 1);
  // A move by the zero vector changes nothing and is not entered in the list of applied changes.
  move->SetChild(Vector(0, 0, 0), 2);
  Run(move);
  EXPECT_EQ(model->Ext_GetAppliedChanges(), 0u);
  move->SetChild(Vector(0, 2, 0), 2);
  Run(move);
  EXPECT_EQ(model->Ext_GetAppliedChanges(), 1u);
  Daz_BlazeDirector* enable = Command("FDM_ChangesSphEnableSV");
  enable->SetChild(model, 0);
  enable->SetChild(Value(1), 1);
  // The flag is read as a whole number, so 0.5 becomes 0 and switches the smoke off.
  enable->SetChild(Value(0.5f), 2);
  model->AtSphere(1)->smokeEnabled = 1;
  EXPECT_EQ(Run(enable), 0.0f);
  EXPECT_EQ(model->AtSphere(1)->smokeEnabled, 0);
  Daz_BlazeDirector* fvs = Command("FDM_ChangesSphSetFVS");
  EXPECT_EQ(Run(fvs), 105.0f);
  // The flames and smoke scale modes share one method, yet the message must carry the name of the
  // mode that was called.
  EXPECT_EQ(LastMessage(), "Cinder::MODE_FDM_CHANGES_SPHSETFVS.NoFDM");
  Daz_BlazeDirector* generic = Command("FDM_ChangesGeneric");
  generic->SetChild(model, 0);
  generic->SetChild(Value(8), 1);
  generic->SetChild(Value(0), 2);
  Run(generic);
  EXPECT_EQ(model->Ext_GetAppliedChanges(), 2u);

  Daz_BlazeDirector* amount = Command("FDM_ModelAppChangesGetAmount");
  amount->SetChild(model, 0);
  Daz_FloatChannel* n = Value(0);
  amount->SetChild(n, 1);
  Run(amount);
  EXPECT_EQ(n->GetFloat(), 2.0f);
  Daz_BlazeDirector* change = Command("FDM_ModelAppChangesGetChange");
  change->SetChild(model, 0);
  // Change 0 is the oldest entry, the move by (0, 2, 0). Its type reads as 1 and its vector holds
  // the offset. The rejected zero move left no entry before it.
  change->SetChild(Value(0), 1);
  Daz_FloatChannel* type = Value(-1);
  Daz_VectorChannel* vector = Vector(0, 0, 0);
  change->SetChild(type, 2);
  change->SetChild(vector, 4);
  Run(change);
  EXPECT_EQ(type->GetFloat(), 1.0f);
  EXPECT_EQ(vector->GetVector().y, 2.0f);
  Daz_BlazeDirector* clear = Command("FDM_ModelAppChangesClear");
  clear->SetChild(model, 0);
  Run(clear);
  EXPECT_EQ(model->Ext_GetAppliedChanges(), 0u);
}

TEST_F(CommandScene, VisualCreateAndParameters) {
  Daz_BlazeModel* model = NewModel();
  ASSERT_EQ(Run(Creator(model)), 0.0f);
  Daz_BlazeDirector* create = Command("FDM_VisualFlamesCreate");
  create->SetChild(model, 0);
  create->SetChild(Value(0), 1);
  EXPECT_EQ(Run(create), 106.0f);
  // A count of 0 is refused as a value, 106. 1e10 passes that check, but the creation itself
  // fails, which gives 1.
  static_cast<Daz_FloatChannel*>(create->GetChild(1))->SetFloat(1e10f);
  EXPECT_EQ(Run(create), 1.0f);
  static_cast<Daz_FloatChannel*>(create->GetChild(1))->SetFloat(16);
  EXPECT_EQ(Run(create), 0.0f);
  Daz_BlazeDirector* upload = Command("FDM_VisualFlamesUpdateGPU");
  upload->SetChild(model, 0);
  EXPECT_EQ(Run(upload), 0.0f);  // restores the visual first
  EXPECT_TRUE(model->AtVisual()->IsRestored());

  Daz_BlazeDirector* params = Command("FDM_VisualFlamesSetParams");
  params->SetChild(model, 0);
  params->SetChild(Value(3), 1);
  params->SetChild(Vector(2, 2, 2), 2);
  for (int i = 3; i <= 6; ++i) params->SetChild(Vector(0, 1, 0), i);
  params->SetChild(Value(2), 7);
  params->SetChild(Value(50), 8);
  // Links are read in order and stored as they come. Size 2 with a spread of 50 percent is already
  // kept as 2 * 0.01 * 50 = 1, while the spheres get their spread scale once all links are there.
  EXPECT_EQ(Run(params), 105.0f);  // life time missing: what came before is kept
  const FDM_Visual::FDM_LOCALVISUALPARAMS* p = model->AtVisual()->AtVisualFlamesParams();
  EXPECT_EQ(p->sizeSpread, 1.0f);
  EXPECT_EQ(model->AtSphere(0)->flamesSpreadScale.x, 0.0f);
  // Fills the remaining links with 10, except the rotation speed on link 13. Life time 10 with a
  // spread of 10 percent gives 10 * 0.01 * 10 = 1.
  for (int i = 9; i <= 16; ++i) params->SetChild(Value(i == 13 ? 0.0f : 10.0f), i);
  params->SetChild(Value(30), 14);
  Run(params);
  // A percentage of 0 would be 0, so for a zero rotation speed the spread is taken as an absolute
  // number.
  EXPECT_EQ(p->rotationSpeedSpread, 30.0f);  // rotation speed 0: the percentage itself
  EXPECT_FLOAT_EQ(p->lifeTimeSpread, 1.0f);
  EXPECT_EQ(model->AtSphere(0)->flamesSpreadScale.x, 2.0f);
}

// A grid floor set on fire in its middle: the fire spreads ring by ring and burns out.
TEST_F(CommandScene, RoadOverAFloor) {
  firetest::FillBox(*mesh, D3DXVECTOR3(-3, 0, -3), D3DXVECTOR3(3, 0, 3));
  SUBSTANCEPARAMS& wood = *manager->AtSubstance(0);
  // Fuel 3 used at 1 per second lasts about 30 frames of 0.1 seconds at full rate, well within the
  // 600 frames played.
  wood.fuel = 3;
  wood.fuelUsagePerSec = 1;
  wood.heatResistance = 1;
  wood.coolResistance = 1;
  wood.ignitionTemperature = 300;
  // Far above the 800 that the fire starts with, so in this test the ignition temperature is the
  // limit that matters.
  wood.combustionTemperature = 10000;
  Daz_BlazeModel* model = NewModel();
  ASSERT_EQ(Run(Creator(model, 0.5f)), 0.0f);
  const unsigned spheres = model->GetSpheres();
  // One sphere per unit from -3 to 3 on x and z: 7 times 7.
  ASSERT_EQ(spheres, 49u);
  Daz_BlazeDirector* add = Command("FDM_ModelAddToManager");
  add->SetChild(model, 0);
  add->SetChild(collision, 1);
  add->SetChild(Value(1), 2);
  ASSERT_EQ(Run(add), 0.0f);
  Run(Command("RoomAddToManager"));
  Daz_BlazeDirector* room = Command("RoomSetState");
  room->SetChild(Value(0), 0);
  room->SetChild(Value(1000), 1);
  room->SetChild(Value(1000), 2);
  room->SetChild(Value(1000), 3);
  room->SetChild(Value(250), 4);  // warm, below the ignition temperature
  room->SetChild(Value(-1), 5);
  Run(room);
  Daz_BlazeDirector* ignite = Command("FDM_ModelSetStateVSB");
  ignite->SetChild(model, 0);
  ignite->SetChild(Vector(0, 0, 0), 1);
  // The nearest neighbours are 1 away, so a radius of 0.1 picks the centre sphere alone.
  ignite->SetChild(Value(0.1f), 2);
  ignite->SetChild(Value(1), 3);
  ignite->SetChild(Value(800), 5);
  ASSERT_EQ(Run(ignite), 0.0f);
  Daz_BlazeDirector* step = Command("DFDMUpdate");
  step->SetChild(Value(0.1f), 0);
  Daz_BlazeDirector* update = Command("RoomUpdate");
  update->SetChild(Value(0), 0);
  update->SetChild(Value(0.1f), 1);
  // Spheres at (0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0): the frame each first burns and burns out.
  Daz_BlazeDirector* info = Command("FDM_SphereInfo");
  info->SetChild(model, 0);
  Daz_FloatChannel* index = Value(0);
  Daz_FloatChannel* state = Value(0);
  info->SetChild(index, 1);
  info->SetChild(state, 10);
  // Finds the sphere on the x axis at a given distance. Exact comparison works because the centres
  // lie on whole numbers. Without a match it falls back to sphere 0, so call it with distances the
  // floor has.
  auto sphereAt = [&](float x) {
    for (unsigned i = 0; i < spheres; ++i)
      if (model->AtSphere(i)->position.x == x && model->AtSphere(i)->position.z == 0) return i;
    return 0u;
  };
  // -1 means not seen yet. It keeps the first frame of each state from being overwritten later,
  // and a sphere that does not burn out fails the check for a frame above 0.
  int ignited[4] = {-1, -1, -1, -1}, burned[4] = {-1, -1, -1, -1};
  for (int frame = 1; frame <= 600; ++frame) {
    // Each frame steps the models first and then the room, both by the same 0.1 seconds.
    ASSERT_EQ(Run(step), 0.0f);
    Run(update);
    for (int d = 0; d < 4; ++d) {
      index->SetFloat(static_cast<float>(sphereAt(static_cast<float>(d))));
      Run(info);
      if (state->GetFloat() == 1.0f && ignited[d] < 0) ignited[d] = frame;
      if (state->GetFloat() == 2.0f && burned[d] < 0) burned[d] = frame;
    }
  }
  for (int d = 0; d < 4; ++d) {
    EXPECT_GT(burned[d], 0) << d;
    // Sphere 0 was lit by hand and has no inner neighbour to compare with; each later one must
    // ignite and burn out after the one before it.
    if (d > 0) {
      EXPECT_GT(ignited[d], ignited[d - 1]) << d;
      EXPECT_GT(burned[d], burned[d - 1]) << d;
    }
  }
}

TEST_F(CommandScene, SavedAndLoadedKeepsCommandsAndLinksButNoSpheres) {
  Daz_BlazeModel* model = NewModel();
  Daz_BlazeDirector* create = Creator(model);
  ASSERT_EQ(Run(create), 0.0f);
  const std::string path = channelstest::ScratchPath("fire.r3o");
  std::string error;
  // The device provider is the host's own, not a channel a scene file makes.
  scene->DeleteChannel(globalEngine->FindSceneChannel(kD3DDeviceProviderType));
  ASSERT_TRUE(scene->Save(path, error)) << error;
  // Frees every channel of the first scene. The model and create pointers dangle from here on, so
  // the rest works through the loaded channels.
  scene.reset();
  scene = std::make_unique<R3oScene>(&plugins);
  ASSERT_TRUE(scene->Load(path, error)) << error;
  // Needed again before the command runs, since the provider was deleted ahead of saving.
  AddD3DDeviceProvider(*scene);
  Daz_BlazeDirector* loaded = nullptr;
  Daz_BlazeModel* loadedModel = nullptr;
  // The scene held one command and one model, so finding them by type is unambiguous.
  for (R3o_Channel* c : scene->Channels()) {
    if (auto* d = dynamic_cast<Daz_BlazeDirector*>(c)) loaded = d;
    if (auto* m = dynamic_cast<Daz_BlazeModel*>(c)) loadedModel = m;
  }
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loadedModel, nullptr);
  EXPECT_STREQ(loaded->GetCurrModeName(), "FDM_ModelCreate");
  EXPECT_EQ(loaded->GetFloat(), 0.0f);
  // The link must lead to the model of the new scene, and the choice of mode and the last value
  // must have survived as well.
  EXPECT_EQ(loaded->GetChild(0), loadedModel);
  EXPECT_EQ(loadedModel->GetSpheres(), 0u);
  // The host saves no geometry: the scene fills its mesh again, then creates again.
  auto* loadedMesh = dynamic_cast<Daz_DX8_ObjectDataChannel*>(loaded->GetChild(3));
  ASSERT_NE(loadedMesh, nullptr);
  firetest::FillBox(*loadedMesh, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  EXPECT_EQ(Run(loaded), 0.0f) << LastMessage();
  // The refilled box gives 26 spheres again, which shows that the restored links are enough to
  // repeat the creation.
  EXPECT_EQ(loadedModel->GetSpheres(), 26u);
}

TEST_F(CommandScene, SmokeParametersLandByNameOptionalLinksKept) {
  Daz_BlazeModel* model = NewModel();
  ASSERT_EQ(Run(Creator(model)), 0.0f);
  FDM_Visual::FDM_VISUALSMOKEPARAMS* p = model->AtVisual()->AtVisualSmokeParams();
  // A mark that no link supplies: link 13 stays empty, so the 7 must still be there after the run.
  p->particlesCollide = 7;
  Daz_BlazeDirector* c = Command("FDM_VisualSmokeSetParams");
  c->SetChild(model, 0);
  // Link i holds 10 + i: every field shows which link it came from.
  for (int i = 1; i <= 20; ++i) {
    if (i == 13) continue;  // "particles collide? [0|1]" left unlinked
    if (i == 2 || i == 3 || i == 4)
      c->SetChild(Vector(float(i), float(i), float(i)), i);
    else
      c->SetChild(Value(i == 14 ? 1.0f : 10.0f + i), i);
  }
  Run(c);
  EXPECT_EQ(p->particlesPerUpdate, 11.0f);
  EXPECT_EQ(p->defaultPositionSpreadScale.x, 2.0f);
  EXPECT_EQ(p->velocitySpread.x, 4.0f);
  EXPECT_EQ(p->size, 15.0f);
  // Spreads arrive as percentages and are stored as absolute amounts: size 15 from link 5 and 16
  // percent from link 6 give 2.4.
  EXPECT_FLOAT_EQ(p->sizeSpread, 15 * 0.01f * 16);
  EXPECT_EQ(p->particlesCollide, 7.0f);  // unlinked: kept
  EXPECT_EQ(p->visualEnabledByDefault, 1.0f);
  EXPECT_EQ(p->emissionInterval, 25.0f);
  EXPECT_EQ(p->startSize, 27.0f);
  EXPECT_FLOAT_EQ(p->startSizeSpread, 27 * 0.01f * 28);
  EXPECT_EQ(p->velocityYFriction, 29.0f);
  EXPECT_FLOAT_EQ(p->velocityYFrictionSpread, 29 * 0.01f * 30);
  // The defaults also go to every sphere: the enable flag from link 14 and the spread scale from
  // link 2.
  for (unsigned i = 0; i < model->GetSpheres(); ++i) {
    EXPECT_EQ(model->AtSphere(i)->smokeEnabled, 1);
    EXPECT_EQ(model->AtSphere(i)->smokeSpreadScale.y, 2.0f);
  }

  Daz_BlazeDirector* radius = Command("FDM_ChangesSphSetRadius");
  radius->SetChild(model, 0);
  radius->SetChild(Value(0), 1);
  // A negative radius is refused with 106. The valid one is then written to the chosen sphere's
  // own radius field.
  radius->SetChild(Value(-1), 2);
  EXPECT_EQ(Run(radius), 106.0f);
  static_cast<Daz_FloatChannel*>(radius->GetChild(2))->SetFloat(0.25f);
  EXPECT_EQ(Run(radius), 0.0f);
  EXPECT_EQ(model->AtSphere(0)->radius, 0.25f);
}
