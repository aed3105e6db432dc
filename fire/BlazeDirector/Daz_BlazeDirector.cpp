/*
 * Runs one fire command per call, chosen by the channel's mode. CCI_CreateChildLinks declares the
 * links from the mode's table row, and the mode's handler later reads and writes them by position,
 * so table and handler have to change together. CallChannel looks up the fire registry and the
 * particle manager, stores them in _manager and _particles for the handlers, and dispatches by
 * mode name. Many handlers report through Result: 0 for done, 105 for a missing input, 106 for an
 * unusable one. The Render handlers share a set of checks and add spheres to a debug container.
 */
#include "Daz_BlazeDirector.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "BlazeDirectorModes.h"
#include "CoreEngine.h"
#include "DebugRenderer.h"
#include "DeviceChannels.h"
#include "Engine.h"
#include "Shared.Zurad.h"

using blazedirector::Kind;

namespace {

// Zero maps to zero instead of infinity. Applied twice it returns the start value, 4 to 0.25 and
// back to 4, so the substance setter and getter can both use it for the resistances.
float Reciprocal(float value) { return value == 0.0f ? 0.0f : 1.0f / value; }

}  // namespace

Daz_BlazeDirector::Daz_BlazeDirector() {
  SetChannelName("Kiln_Command");
  CE_SetSelf(this);
  CCI_SetPrefix("KilnC_");
  // Modes are registered in table order, so their positions in the channel follow the rows of
  // Modes().
  for (const blazedirector::ModeRow& mode : blazedirector::Modes()) CCI_AddMode(mode.name, mode.description);
}

void Daz_BlazeDirector::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_BlazeRegistry::TypeGuid(), list);
  AddChannelGuidDepend(Daz_BlazeModel::TypeGuid(), list);
  AddChannelGuidDepend(HostTypes::Value, list);
}

// Clears the links of the previous mode first; a mode name without a table row then leaves the
// channel with none.
void Daz_BlazeDirector::CCI_CreateChildLinks() {
  unsigned index = 0;
  SetChildCreationCount(0);
  const blazedirector::ModeRow* mode = blazedirector::FindMode(GetCurrModeName());
  if (!mode) return;
  // The two substance modes declare their links through the extension's own calls. Their rows
  // contain texts, vectors and values, which is why three cases are enough here.
  if (mode->substance) {
    for (const blazedirector::LinkRow& link : mode->links) {
      const int argument = link.output ? 0 : 1;
      if (link.kind == Kind::Text)
        CreateStringLink(link.name, argument);
      else if (link.kind == Kind::Vector)
        CreateVectorLink(link.name, argument);
      else
        CreateValueLink(link.name, argument);
    }
    return;
  }
  InitChildCreation(&_record);
  for (const blazedirector::LinkRow& link : mode->links) {
    // Has to be set before the create call below, which is handed this same record for one link
    // after another.
    _record.argument = link.output ? 0 : 1;
    switch (link.kind) {
      case Kind::Value:
        CCI_CreateValueChildLink(index, &_record, link.name, 1, 1, 0);
        break;
      case Kind::Vector:
        CCI_CreateVectorChildLink(index, &_record, link.name, 1, 1, 0);
        break;
      case Kind::VectorList:
        // The last argument is 1 here and 0 for the other kinds: this link takes a whole list of
        // colours, which RenderHeat walks by position.
        CCI_CreateVectorChildLink(index, &_record, link.name, 1, 1, 1);
        break;
      case Kind::Matrix:
        CCI_CreateMatrixChildLink(index, &_record, link.name, 1, 1, 0);
        break;
      case Kind::Text:
        CCI_CreateStringChildLink(index, &_record, link.name, 1, 1, 0);
        break;
      case Kind::Model:
        CCI_CreateChildLink(Daz_BlazeModel::TypeGuid(), "Kiln_FireDataModel", index, &_record, link.name, 1, 1, 0);
        break;
      case Kind::Collision:
        CCI_CreateChildLink(HostTypes::CollisionObject, "CollisionObject", index, &_record, link.name, 1, 1, 0);
        break;
      case Kind::ObjectData:
        CCI_CreateChildLink(HostTypes::ObjectData, "3D ObjectData", index, &_record, link.name, 1, 1, 0);
        break;
    }
  }
}

// Without an engine the message is dropped, so handlers can report a failure without testing for
// one.
void Daz_BlazeDirector::Say(const char* text) {
  if (GetEngine()) GetEngine()->ShowDebugMessage(text, 1);
}

// Handlers take null from here to mean that no model is linked. The two lookups below work the
// same way for their own types.
Daz_BlazeModel* Daz_BlazeDirector::Model(unsigned link) {
  return LinkedChannelAs<Daz_BlazeModel>(GetChild(static_cast<int>(link)), Daz_BlazeModel::TypeGuid());
}

Daz_DX8_CollisionObject* Daz_BlazeDirector::Collision(unsigned link) {
  return LinkedChannelAs<Daz_DX8_CollisionObject>(GetChild(static_cast<int>(link)), HostTypes::CollisionObject);
}

Daz_DX8_ObjectDataChannel* Daz_BlazeDirector::ObjectData(unsigned link) {
  return LinkedChannelAs<Daz_DX8_ObjectDataChannel>(GetChild(static_cast<int>(link)), HostTypes::ObjectData);
}

void Daz_BlazeDirector::CallChannel() {
  R3o_Channel* found = GetEngine() ? GetEngine()->FindSceneChannel(Daz_BlazeRegistry::TypeGuid()) : nullptr;
  // Casting null gives null, so a missing engine, a missing registry and a channel of the wrong
  // class all end in the same branch. Both managers are looked up anew on each call, and handlers
  // may use them without a null test because none runs unless both were found.
  _manager = dynamic_cast<Daz_BlazeRegistry*>(found);
  if (!_manager) {
    Result(1);
    Say("Cinder.NoFirePropagationMagnager");
    return;
  }
  _particles = Core::CoreEngine::Instance().particleManager;
  if (!_particles) {
    Result(1);
    Say("Cinder.NoParticlePanager");
    return;
  }
  // Built on the first call and shared by all instances, which works because the entries are
  // member functions and not bound to an object.
  static const std::map<std::string, Row> rows = {
      {"RoomGetRooms", &Daz_BlazeDirector::RoomGetRooms},
      {"RoomAddToManager", &Daz_BlazeDirector::RoomAddToManager},
      {"RoomRemoveFromManager", &Daz_BlazeDirector::RoomRemoveFromManager},
      {"RoomSetMatrix", &Daz_BlazeDirector::RoomSetMatrix},
      {"RoomUpdate", &Daz_BlazeDirector::RoomUpdate},
      {"RoomGetState", &Daz_BlazeDirector::RoomGetState},
      {"RoomSetState", &Daz_BlazeDirector::RoomSetState},
      {"OpeningGetOpenings", &Daz_BlazeDirector::OpeningGetOpenings},
      {"OpeningAddToManager", &Daz_BlazeDirector::OpeningAddToManager},
      {"OpeningRemoveFromManager", &Daz_BlazeDirector::OpeningRemoveFromManager},
      {"OpeningUpdate", &Daz_BlazeDirector::OpeningUpdate},
      {"OpeningGetState", &Daz_BlazeDirector::OpeningGetState},
      {"OpeningSetState", &Daz_BlazeDirector::OpeningSetState},
      {"FDM_ModelSetMatrix", &Daz_BlazeDirector::ModelSetMatrix},
      {"FDM_ModelCreate", &Daz_BlazeDirector::ModelCreate},
      {"FDM_ModelInfo", &Daz_BlazeDirector::ModelInfo},
      {"FDM_ModelAddToManager", &Daz_BlazeDirector::ModelAddToManager},
      {"FDM_ModelRemoveFromManager", &Daz_BlazeDirector::ModelRemoveFromManager},
      {"FDM_ModelSetState", &Daz_BlazeDirector::ModelSetState},
      {"FDM_ModelSetStateVSB", &Daz_BlazeDirector::ModelSetStateVSB},
      {"FDM_ModelRayTest", &Daz_BlazeDirector::ModelRayTest},
      {"FDM_ModelUpdateObjectData", &Daz_BlazeDirector::ModelUpdateObjectData},
      {"FDM_VisualFlamesCreate", &Daz_BlazeDirector::VisualFlamesCreate},
      {"FDM_VisualFlamesUpdateGPU", &Daz_BlazeDirector::VisualFlamesUpdateGPU},
      {"FDM_VisualFlamesSetParams", &Daz_BlazeDirector::VisualFlamesSetParams},
      {"FDM_VisualLocalSmokeCreate", &Daz_BlazeDirector::VisualLocalSmokeCreate},
      {"FDM_VisualLocalSmokeUpdateGPU", &Daz_BlazeDirector::VisualLocalSmokeUpdateGPU},
      {"FDM_VisualLocalSmokeSetParams", &Daz_BlazeDirector::VisualLocalSmokeSetParams},
      {"FDM_VisualSmokeSetParams", &Daz_BlazeDirector::VisualSmokeSetParams},
      {"FDM_ChangesSphDelete", &Daz_BlazeDirector::ChangesSphDelete},
      {"FDM_ChangesSphMove", &Daz_BlazeDirector::ChangesSphMove},
      {"FDM_ChangesSphLink", &Daz_BlazeDirector::ChangesSphLink},
      {"FDM_ChangesSphSetRadius", &Daz_BlazeDirector::ChangesSphSetRadius},
      {"FDM_ChangesSphSetFVS", &Daz_BlazeDirector::ChangesSphSetFVS},
      {"FDM_ChangesSphSetSVS", &Daz_BlazeDirector::ChangesSphSetSVS},
      {"FDM_ChangesSphEnableSV", &Daz_BlazeDirector::ChangesSphEnableSV},
      {"FDM_ChangesGeneric", &Daz_BlazeDirector::ChangesGeneric},
      {"FDM_ModelAppChangesGetAmount", &Daz_BlazeDirector::AppChangesGetAmount},
      {"FDM_ModelAppChangesGetChange", &Daz_BlazeDirector::AppChangesGetChange},
      {"FDM_ModelAppChangesClear", &Daz_BlazeDirector::AppChangesClear},
      {"FDM_SphereInfo", &Daz_BlazeDirector::SphereInfo},
      {"FDM_SphereTouchWithTemperature", &Daz_BlazeDirector::SphereTouchWithTemperature},
      {"FDM_SphereSetState", &Daz_BlazeDirector::SphereSetState},
      {"FDM_SpherePaintWithSubstance", &Daz_BlazeDirector::SpherePaintWithSubstance},
      {"SUBST_SetParams", &Daz_BlazeDirector::SubstSetParams},
      {"SUBST_GetParams", &Daz_BlazeDirector::SubstGetParams},
      {"DFDMUpdate", &Daz_BlazeDirector::DFDMUpdate},
      {"DFDMGetDFDMs", &Daz_BlazeDirector::DFDMGetDFDMs},
      {"FDM_RenderSubstance", &Daz_BlazeDirector::RenderSubstance},
      {"FDM_RenderHeat", &Daz_BlazeDirector::RenderHeat},
      {"FDM_RenderFuel", &Daz_BlazeDirector::RenderFuel},
      {"FDM_RenderBurn", &Daz_BlazeDirector::RenderBurn},
      {"FDM_RenderSoak", &Daz_BlazeDirector::RenderSoak},
      {"FDM_RenderBoundingSphere", &Daz_BlazeDirector::RenderBoundingSphere},
      {"FDM_RenderSphereWithNeighbors", &Daz_BlazeDirector::RenderSphereWithNeighbors},
      {"FDM_RenderFVSS", &Daz_BlazeDirector::RenderFVSS},
      {"FDM_RenderLSVSS", &Daz_BlazeDirector::RenderLSVSS},
      {"FDM_RenderSVSS", &Daz_BlazeDirector::RenderSVSS},
  };
  auto row = rows.find(GetCurrModeName());
  // A mode without an entry, such as "Undefined", does nothing here and leaves the result as it
  // was.
  if (row != rows.end()) (this->*(row->second))();
}

// ---- Rooms and openings ----

void Daz_BlazeDirector::ReadFields(std::initializer_list<float*> fields) {
  // Link 0 holds the room or opening index, so the fields start at 1. The number advances even
  // when a link delivers nothing, so a gap doesn't shift the fields after it.
  unsigned link = 1;
  for (float* field : fields) Value(link++, *field);
}

void Daz_BlazeDirector::WriteFields(std::initializer_list<float> values) {
  // The same numbering for output: the first value in the list goes to link 1.
  unsigned link = 1;
  for (float value : values) CE_SetValue(value, link++);
}

void Daz_BlazeDirector::RoomGetRooms() { CE_SetValue(_manager->GetRooms(), 0); }

void Daz_BlazeDirector::RoomAddToManager() {
  _manager->Ext_RoomAdd();
  // The new room is taken to be the last one: with two rooms before, the count is now 3 and index
  // 2 is written.
  CE_SetValue(_manager->GetRooms() - 1, 0);
}

void Daz_BlazeDirector::RoomRemoveFromManager() {
  float value;
  if (!Value(0, value)) return;
  // A negative number stands for the whole set, so -1 removes all rooms. This is why the link is
  // read as a plain value and tested before it becomes an index.
  if (value < 0.0f) {
    _manager->Ext_RoomRemoveAll();
    return;
  }
  const int index = CoreFramework::FloatToInt(value);
  if (index >= 0) _manager->Ext_RoomRemove(static_cast<unsigned>(index));
}

void Daz_BlazeDirector::RoomSetMatrix() {
  int index;
  D3DXMATRIX matrix;
  if (Index(0, index) && CE_GetMatrix(matrix, 1)) _manager->Ext_RoomSetMatrix(static_cast<unsigned>(index), matrix);
}

void Daz_BlazeDirector::RoomUpdate() {
  int index;
  float frameTime;
  // A NaN frame time fails this comparison too, so neither it nor a negative time reaches the
  // registry.
  if (Index(0, index) && Value(1, frameTime) && frameTime >= 0.0f)
    _manager->Ext_UpdateRoom(static_cast<unsigned>(index), frameTime);
}

void Daz_BlazeDirector::RoomGetState() {
  int index;
  // One null test covers both a missing index and an index for which the registry has no room.
  ROOMPARAMS* room = Index(0, index) ? _manager->AtRoomParams(static_cast<unsigned>(index)) : nullptr;
  if (room)
    WriteFields({room->oxygen, room->oxygenMax, room->oxygenReplenishRatio, room->temperature, room->virtualVolume});
}

void Daz_BlazeDirector::RoomSetState() {
  int index;
  ROOMPARAMS* room = Index(0, index) ? _manager->AtRoomParams(static_cast<unsigned>(index)) : nullptr;
  if (room)
    ReadFields({&room->oxygen, &room->oxygenMax, &room->oxygenReplenishRatio, &room->temperature, &room->virtualVolume});
}

void Daz_BlazeDirector::OpeningGetOpenings() { CE_SetValue(_manager->GetOpenings(), 0); }

void Daz_BlazeDirector::OpeningAddToManager() {
  int room1, room2;
  // Only the upper bound is tested below; the lower one is left to Index. Both rooms must exist
  // already, because the opening stores a pointer to the parameters of each next to its index.
  const int rooms = static_cast<int>(_manager->GetRooms());
  if (!Index(0, room1) || !Index(1, room2) || room1 >= rooms || room2 >= rooms) return;
  OPENINGPARAMS opening;
  opening.room1 = static_cast<uint32_t>(room1);
  opening.room1Params = _manager->AtRoomParams(opening.room1);
  opening.room2 = static_cast<uint32_t>(room2);
  opening.room2Params = _manager->AtRoomParams(opening.room2);
  _manager->Ext_OpeningAdd(opening);
}

void Daz_BlazeDirector::OpeningRemoveFromManager() {
  int index;
  if (Index(0, index)) _manager->Ext_OpeningRemove(static_cast<unsigned>(index));
}

void Daz_BlazeDirector::OpeningUpdate() {
  int index;
  float frameTime;
  if (Index(0, index) && Value(1, frameTime) && frameTime >= 0.0f)
    _manager->Ext_UpdateOpening(static_cast<unsigned>(index), frameTime);
}

void Daz_BlazeDirector::OpeningGetState() {
  int index;
  OPENINGPARAMS* opening = Index(0, index) ? _manager->AtOpening(static_cast<unsigned>(index)) : nullptr;
  if (opening)
    WriteFields({static_cast<float>(opening->room1), static_cast<float>(opening->room2), opening->oxygenExchangeRatio,
                 opening->temperatureExchangeRatio, opening->openState});
}

void Daz_BlazeDirector::OpeningSetState() {
  int index;
  OPENINGPARAMS* opening = Index(0, index) ? _manager->AtOpening(static_cast<unsigned>(index)) : nullptr;
  // The link numbers differ from those of OpeningGetState: that mode has the two room indices at 1
  // and 2 and the ratios from 3, while here the ratios start at 1 because the rooms can't be
  // changed.
  if (opening) ReadFields({&opening->oxygenExchangeRatio, &opening->temperatureExchangeRatio, &opening->openState});
}

// ---- Models ----

void Daz_BlazeDirector::ModelSetMatrix() {
  Daz_BlazeModel* model = Model();
  D3DXMATRIX matrix;
  float frameTime;
  // The three inputs are tested together, so the model isn't moved with only part of them.
  if (!model || !CE_GetMatrix(matrix, 1) || !Value(2, frameTime)) return Result(105);
  model->Ext_ModelSetMatrix(matrix, frameTime);
  Result(0);
}

// Validates the links in order and stops at the first that fails, with a code and a message naming
// the input. Nothing is changed before the final call, so a refused creation leaves the model as
// it was.
void Daz_BlazeDirector::ModelCreate() {
  auto refuse = [this](int code, const char* text) {
    Result(code);
    Say(text);
  };
  Daz_BlazeModel* model = Model();
  if (!model) return refuse(105, "Cinder::MODE_FDM_MODEL_CREATE.NoFDM");
  Daz_DX8_CollisionObject* collision = Collision(1);
  if (!collision) return refuse(105, "Cinder::MODE_FDM_MODEL_CREATE.NoColObject");
  if (!collision->IsInitialised()) return refuse(106, "Cinder::MODE_FDM_MODEL_CREATE.ColObjectNotInitialized");
  D3DXMATRIX matrix;
  if (!CE_GetMatrix(matrix, 2)) return refuse(105, "Cinder::MODE_FDM_MODEL_CREATE.NoMatrix");
  Daz_DX8_ObjectDataChannel* objectData = ObjectData(3);
  if (!objectData) return refuse(105, "Cinder::MODE_FDM_MODEL_CREATE.NoObjectData");
  float radius;
  if (!Value(4, radius)) return refuse(105, "Cinder::MODE_FDM_MODEL_CREATE.NoSphereRadius");
  // Written as a negation so that NaN is refused together with zero and negative numbers. The
  // volume test below does the same.
  if (!(radius > 0.0f)) return refuse(106, "Cinder::MODE_FDM_MODEL_CREATE.InvalidSphereRadius");
  int id;
  if (!Integer(5, id)) return refuse(105, "Cinder::MODE_FDM_MODEL_CREATE.NoSubstance");
  // The id must be in range before AtSubstance is asked for it further down.
  if (id < 0 || id >= Daz_BlazeRegistry::kSubstances)
    return refuse(106, "Cinder::MODE_FDM_MODEL_CREATE.InvalidSubstance");
  // The offset and the smart-fit switch are optional: a missing link means no offset and 0.
  const D3DXVECTOR3 offset = CE_GetVector(6, D3DXVECTOR3(0, 0, 0));
  const int smartFit = CE_GetValue(7u, 0);
  float volume;
  if (!Value(8, volume)) return refuse(105, "Cinder::MODE_FDM_MODEL_CREATE.NoVirtualVolume");
  if (!(volume > 0.0f)) return refuse(106, "Cinder::MODE_FDM_MODEL_CREATE.InvalidVirtualVolume");
  // The model's own code is passed on unchanged, so the result can hold values other than those
  // set in this method.
  Result(model->Ext_ModelCreate(collision, matrix, objectData, radius, 0, static_cast<unsigned>(id),
                                _manager->AtSubstance(static_cast<unsigned>(id)), offset, smartFit, volume));
}

void Daz_BlazeDirector::ModelInfo() {
  Daz_BlazeModel* model = Model();
  if (!model) return;
  Daz_BlazeModel::PARAMS* params = model->AtParams();
  CE_SetValue(params->spheres, 1);
  CE_SetValue(params->sphereRadius, 2);
  CE_SetValue(params->creationTime, 3);
  CE_SetValue(params->averageTemperature, 4);
}

void Daz_BlazeDirector::ModelAddToManager() {
  Daz_BlazeModel* model = Model();
  Daz_DX8_CollisionObject* collision = Collision(1);
  if (!model || !collision) return Result(105);
  if (!collision->IsInitialised()) return Result(106);
  const int dynamic = CE_GetValue(2u, 0);
  // Set before the manager pointers and the registration, so the flag is already in place when
  // either looks at the model.
  model->AtParams()->dynamic = dynamic;
  const int failed = model->SetManagerPointers(_manager, _particles);
  if (failed) {
    Result(failed);
    Say("Hearth:MODE_FDM_MODEL_ADDTOMANAGER.SetManagerPointers().Failed");
    return;
  }
  // Removing first keeps a model that is added a second time from being listed twice.
  _manager->Ext_FireDataModelRemove(model);
  _manager->Ext_FireDataModelAdd(model);
  _particles->FireDataModels()->RegisterFDM(model, collision, dynamic);
  // A static call: the callback belongs to the model class as a whole, not to this one model.
  Daz_BlazeModel::PassCallBackAutoRemoveFDM(&Daz_BlazeRegistry::CallBackAutoRemoveFDM);
  Result(0);
}

void Daz_BlazeDirector::ModelRemoveFromManager() {
  Daz_BlazeModel* model = Model();
  if (!model) return;
  // Takes back both registrations made by ModelAddToManager, the one with the registry and the one
  // with the particle manager.
  _manager->Ext_FireDataModelRemove(model);
  _particles->FireDataModels()->UnregisterFDM(model);
}

bool Daz_BlazeDirector::ReadState(unsigned first, eHEATSPHERESTATE& state, const eHEATSPHERESTATE*& statePtr,
                                  float values[3], const float* pointers[3]) {
  // Reads four optional links starting at first: state, fuel, temperature, soak. A link that is
  // not given yields a null pointer. With first = 1 and nothing but a temperature on link 3,
  // statePtr is null and pointers is {null, &values[1], null}. The pointers refer to the caller's
  // variables, so those must live until the state has been set.
  statePtr = nullptr;
  int given;
  if (Integer(first, given)) {
    // A state outside the enum's range rejects the whole request before the cast, even if the
    // other three links are good.
    if (given < HEATSPHERE_NEUTRAL || given > HEATSPHERE_BURNEDOUT) return false;
    state = static_cast<eHEATSPHERESTATE>(given);
    statePtr = &state;
  }
  for (unsigned i = 0; i < 3; ++i) pointers[i] = Value(first + 1 + i, values[i]) ? &values[i] : nullptr;
  return true;
}

void Daz_BlazeDirector::ModelSetState() {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  eHEATSPHERESTATE state;
  const eHEATSPHERESTATE* statePtr;
  float values[3];
  const float* pointers[3];
  if (!ReadState(1, state, statePtr, values, pointers)) return Result(106);
  model->Ext_ModelSetState(statePtr, pointers[0], pointers[1], pointers[2]);
  Result(0);
}

void Daz_BlazeDirector::ModelSetStateVSB() {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  D3DXVECTOR3 centre;
  float radius;
  if (!CE_GetVector(centre, 1) || !Value(2, radius) || !(radius >= 0.0f)) return;
  eHEATSPHERESTATE state;
  const eHEATSPHERESTATE* statePtr;
  float values[3];
  const float* pointers[3];
  if (!ReadState(3, state, statePtr, values, pointers)) return Result(106);
  const D3DXMATRIX& matrix = model->AtParams()->matrix;
  for (unsigned i = 0; i < model->GetSpheres(); ++i) {
    D3DXVECTOR3 world;
    // Sphere positions are in model space while the given centre is compared in world space, so
    // the model matrix is applied first.
    D3DXVec3TransformCoord(&world, &model->AtSphere(i)->position, &matrix);
    const D3DXVECTOR3 d = world - centre;
    // Squares are compared, which saves the root. The border counts as inside: distance 3 with
    // radius 3 gives 9 <= 9.
    if (D3DXVec3Dot(&d, &d) <= radius * radius)
      model->Ext_SphereSetState(i, statePtr, pointers[0], pointers[1], pointers[2]);
  }
  Result(0);
}

void Daz_BlazeDirector::ModelRayTest() {
  Daz_BlazeModel* model = Model();
  D3DXVECTOR3 start, direction;
  float length;
  // A model without spheres ends here as well, so the ray test is not run on an empty model.
  if (!model || model->GetSpheres() == 0 || !CE_GetVector(start, 1) || !CE_GetVector(direction, 2) ||
      !Value(3, length) || !(length > 0.0f))
    return;
  int index = 0;
  model->Ext_ModelRayTest(start, direction, length, index);
  // Written on a miss too. A negative index tells the reader that links 5 and 6 were not updated
  // by this call.
  CE_SetValue(index, 4);
  if (index < 0) return;
  HEATSPHEREPARAMS* sphere = model->AtSphere(static_cast<unsigned>(index));
  D3DXVECTOR3 world;
  D3DXVec3TransformCoord(&world, &sphere->position, &model->AtParams()->matrix);
  CE_SetVector(world, 5);
  CE_SetValue(sphere->radius, 6);
}

void Daz_BlazeDirector::ModelUpdateObjectData() {
  if (Daz_BlazeModel* model = Model()) model->Ext_ModelUpdateObjectData();
}

// ---- Visuals ----

void Daz_BlazeDirector::VisualCreate(bool flames) {
  Daz_BlazeModel* model = Model();
  float size;
  if (!model || !Value(1, size)) return Result(105);
  // Refuses NaN, negatives and fractions below one, so at least one particle is asked for.
  if (!(size >= 1.0f)) return Result(106);
  Core::SimpleParticlesBuffer* buffer =
      flames ? model->AtVisual()->AtVisualFlames() : model->AtVisual()->AtVisualLocalSmoke();
  if (!buffer) return Result(1);
  // A size beyond 32 bits is one the buffer refuses.
  const uint32_t count = size < 4294967296.0f ? static_cast<uint32_t>(CoreFramework::FloatToDword(size)) : 0u;
  // The particle data has to exist before Restore is called with the device; a refused size ends
  // here.
  if (buffer->CreateParticlesDataBuffer(count) < 0) return Result(1);
  Result(buffer->Restore(Core::CoreEngine::GetDevice()) != 0 ? 1 : 0);
}

void Daz_BlazeDirector::VisualUpdateGPU(bool flames) {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  FDM_Visual* visual = model->AtVisual();
  // Restores the visual on demand. If that fails, the upload is skipped and the result is 1.
  if (!visual->IsRestored() && visual->OnRestore() != 0) return Result(1);
  Core::SimpleParticlesBuffer* buffer = flames ? visual->AtVisualFlames() : visual->AtVisualLocalSmoke();
  if (!buffer) return Result(1);
  Result(buffer->UpdateGPUBuffer() != 0 ? 1 : 0);
}

// Reads a mode's links in order into their fields; the first required link that is missing
// ends the reading.
class Daz_BlazeDirector::FieldReader {
 public:
  // first is the link of the first field; the callers below pass 1 because link 0 holds the model.
  FieldReader(Daz_BlazeDirector* owner, unsigned first) : _owner(owner), _link(first) {}
  bool ok() const { return _ok; }
  FieldReader& Value(float& field, bool optional = false) {
    // After a failure the remaining calls in a chain do nothing, so the caller needs a single ok()
    // test at the end.
    if (!_ok) return *this;
    float read;
    // Reads into a local first, so the field keeps its old value when the link delivers nothing.
    // The link number advances in that case too, which keeps an absent optional link from shifting
    // the ones after it.
    if (_owner->Value(_link++, read))
      field = read;
    else if (!optional)
      _ok = false;
    return *this;
  }
  FieldReader& Vector(D3DXVECTOR3& field) {
    if (!_ok) return *this;
    D3DXVECTOR3 read;
    if (_owner->CE_GetVector(read, _link++))
      field = read;
    else
      _ok = false;
    return *this;
  }
  // A value, then its spread as a percentage of it.
  FieldReader& Spread(float& field, float& spread, bool convertOnlyNonZero = false) {
    Value(field);
    if (!_ok) return *this;
    float percent;
    if (!_owner->Value(_link++, percent)) {
      _ok = false;
      return *this;
    }
    // A size of 2 with 25 percent gives a spread of 2 * 0.01 * 25 = 0.5. With convertOnlyNonZero,
    // a field of 0 takes the number as it stands: rotation speed 0 with 30 gives a spread of 30,
    // where the percentage would always give 0.
    spread = convertOnlyNonZero && field == 0.0f ? percent : field * 0.01f * percent;
    return *this;
  }

 private:
  Daz_BlazeDirector* _owner;
  unsigned _link;
  bool _ok = true;
};

void Daz_BlazeDirector::VisualLocalSetParams(int which) {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  // which is 0 for the flames and anything else for the local smoke. The two share one parameter
  // type and one link order.
  FDM_Visual::FDM_LOCALVISUALPARAMS* p =
      which == 0 ? model->AtVisual()->AtVisualFlamesParams() : model->AtVisual()->AtVisualLocalSmokeParams();
  FieldReader read(this, 1);
  // The chain must follow the order of LocalVisual() in the mode table, with each Spread consuming
  // two links. Values go straight into the model's parameters as they are read.
  read.Value(p->particlesPerUpdate)
      .Vector(p->defaultPositionSpreadScale)
      .Vector(p->velocity)
      .Vector(p->velocitySpread)
      .Vector(p->acceleration)
      .Vector(p->accelerationSpread)
      .Spread(p->size, p->sizeSpread)
      .Spread(p->lifeTime, p->lifeTimeSpread)
      .Spread(p->alpha, p->alphaSpread)
      .Spread(p->rotationSpeed, p->rotationSpeedSpread, true)
      .Spread(p->emissionInterval, p->emissionIntervalSpread);
  // Fields read before the missing link have their new values already; the spheres below are left
  // alone.
  if (!read.ok()) return Result(105);
  // The default scale is copied to every sphere, which replaces scales that were set for single
  // spheres.
  for (unsigned i = 0; i < model->GetSpheres(); ++i) {
    HEATSPHEREPARAMS* sphere = model->AtSphere(i);
    (which == 0 ? sphere->flamesSpreadScale : sphere->localSmokeSpreadScale) = p->defaultPositionSpreadScale;
  }
}

void Daz_BlazeDirector::VisualSmokeSetParams() {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  FDM_Visual::FDM_VISUALSMOKEPARAMS* p = model->AtVisual()->AtVisualSmokeParams();
  FieldReader read(this, 1);
  // Links 1 to 20. The two optional switches sit at 13 and 14, and without them the stored
  // settings stay in force.
  read.Value(p->particlesPerUpdate)
      .Vector(p->defaultPositionSpreadScale)
      .Vector(p->velocity)
      .Vector(p->velocitySpread)
      .Spread(p->size, p->sizeSpread)
      .Spread(p->lifeTime, p->lifeTimeSpread)
      .Spread(p->alpha, p->alphaSpread)
      .Spread(p->rotationSpeed, p->rotationSpeedSpread, true)
      .Value(p->particlesCollide, true)
      .Value(p->visualEnabledByDefault, true)
      .Spread(p->emissionInterval, p->emissionIntervalSpread)
      .Spread(p->startSize, p->startSizeSpread)
      .Spread(p->velocityYFriction, p->velocityYFrictionSpread);
  if (!read.ok()) return Result(105);
  // Taken from the stored parameter, not from the link, so a call without the switch still puts
  // the earlier default back on every sphere, over what was set for single ones.
  const int32_t enabled = CoreFramework::FloatToInt(p->visualEnabledByDefault);
  for (unsigned i = 0; i < model->GetSpheres(); ++i) {
    model->AtSphere(i)->smokeSpreadScale = p->defaultPositionSpreadScale;
    model->AtSphere(i)->smokeEnabled = enabled;
  }
}

// ---- Changes ----

void Daz_BlazeDirector::Apply(Daz_BlazeModel* model, const FDMCHANGE& change) {
  // Queues the change and applies it in the same call, so later commands see its effect. The
  // sphere index travels as a float, which is exact up to 16777216.
  model->Ext_ModelChangesAddChangeToApply(change);
  model->Ext_ModelChangesApply(1);
}

void Daz_BlazeDirector::ChangesSphDelete() {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  int index;
  if (Index(1, index) && static_cast<unsigned>(index) < model->GetSpheres())
    Apply(model, FDMCHANGE{FDMCHANGE_DELETE, static_cast<float>(index), {0, 0, 0}, 0});
}

void Daz_BlazeDirector::ChangesSphMove() {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  int index;
  D3DXVECTOR3 offset;
  // A zero offset is skipped, so a move that changes nothing is not handed to the model.
  if (Index(1, index) && static_cast<unsigned>(index) < model->GetSpheres() && CE_GetVector(offset, 2) &&
      !(offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f))
    Apply(model, FDMCHANGE{FDMCHANGE_MOVE, static_cast<float>(index), offset, 0});
}

void Daz_BlazeDirector::ChangesSphLink() {
  Daz_BlazeModel* model = Model();
  if (!model) return Result(105);
  int first, second;
  const unsigned count = model->GetSpheres();
  // The cast turns a negative index into a huge number, so one comparison covers both ends. A
  // sphere can't be linked to itself.
  if (Index(1, first) && Index(2, second) && static_cast<unsigned>(first) < count &&
      static_cast<unsigned>(second) < count && first != second)
    Apply(model, FDMCHANGE{FDMCHANGE_LINK, static_cast<float>(first), {0, 0, 0}, static_cast<float>(second)});
}

void Daz_BlazeDirector::ChangesSphSetRadius() {
  Daz_BlazeModel* model = Model();
  int index;
  float radius;
  if (!model || !Integer(1, index) || !Value(2, radius)) return Result(105);
  // Zero is a permitted radius; negative numbers and NaN are not.
  if (index < 0 || static_cast<unsigned>(index) >= model->GetSpheres() || !(radius >= 0.0f)) return Result(106);
  Apply(model, FDMCHANGE{FDMCHANGE_RADIUS, static_cast<float>(index), {0, 0, 0}, radius});
  Result(0);
}

// Serves the flames and the smoke scale; the type decides which one the change affects. The
// message for a missing model is shown for the flames type alone.
void Daz_BlazeDirector::ChangesSphSetScale(int type) {
  Daz_BlazeModel* model = Model();
  if (!model) {
    Result(105);
    if (type == FDMCHANGE_FLAMESSCALE) Say("Cinder::MODE_FDM_CHANGES_SPHSETFVS.NoFDM");
    return;
  }
  int index;
  D3DXVECTOR3 scale;
  if (!Integer(1, index) || !CE_GetVector(scale, 2)) return Result(105);
  // Each component is tested in negated form, so a NaN in one of them rejects the whole vector.
  // Zero is accepted.
  if (index < 0 || static_cast<unsigned>(index) >= model->GetSpheres() || !(scale.x >= 0.0f) ||
      !(scale.y >= 0.0f) || !(scale.z >= 0.0f))
    return Result(106);
  Apply(model, FDMCHANGE{type, static_cast<float>(index), scale, 0});
  Result(0);
}

void Daz_BlazeDirector::ChangesSphEnableSV() {
  Daz_BlazeModel* model = Model();
  int index;
  float enable;
  if (!model || !Integer(1, index) || !Value(2, enable)) return Result(105);
  if (index < 0 || static_cast<unsigned>(index) >= model->GetSpheres() || !(enable >= 0.0f)) return Result(106);
  Apply(model, FDMCHANGE{FDMCHANGE_SMOKEENABLED, static_cast<float>(index), {0, 0, 0}, enable});
  Result(0);
}

void Daz_BlazeDirector::ChangesGeneric() {
  Daz_BlazeModel* model = Model();
  if (!model) return;
  int type, index;
  // Accepts types 0 to 7 and passes the type on without asking what it needs. The vector and the
  // float are optional and default to zero, so a caller must know which of them its type uses.
  if (!Integer(1, type) || type < 0 || type >= 8 || !Index(2, index) ||
      static_cast<unsigned>(index) >= model->GetSpheres())
    return;
  const D3DXVECTOR3 vector = CE_GetVector(3, D3DXVECTOR3(0, 0, 0));
  const float value = CE_GetValue(4u, 0.0f);
  Apply(model, FDMCHANGE{type, static_cast<float>(index), vector, value});
}

void Daz_BlazeDirector::AppChangesGetAmount() {
  if (Daz_BlazeModel* model = Model()) CE_SetValue(model->Ext_GetAppliedChanges(), 1);
}

void Daz_BlazeDirector::AppChangesGetChange() {
  Daz_BlazeModel* model = Model();
  int index;
  if (!model || !Index(1, index)) return;
  FDMCHANGE* change = model->Ext_AtAppliedChange(static_cast<unsigned>(index));
  // Null means that there is no applied change with this index, and the output links keep what
  // they had.
  if (!change) return;
  CE_SetValue(change->type, 2);
  CE_SetValue(change->index, 3);
  CE_SetVector(change->vector, 4);
  CE_SetValue(change->value, 5);
}

void Daz_BlazeDirector::AppChangesClear() {
  // Empties the list of applied changes and nothing else: the spheres stay as those changes left
  // them.
  if (Daz_BlazeModel* model = Model()) model->AtParams()->appliedChanges.clear();
}

// ---- Spheres ----

void Daz_BlazeDirector::SphereInfo() {
  Daz_BlazeModel* model = Model();
  int index;
  if (!model || !Index(1, index) || static_cast<unsigned>(index) >= model->GetSpheres()) return;
  const HEATSPHEREPARAMS* s = model->AtSphere(static_cast<unsigned>(index));
  CE_SetValue(s->substanceId, 2);
  // A sphere may be without a substance, so the pointer is tested before the name is read.
  CE_SetString(s->substance ? s->substance->name : "", 3);
  CE_SetValue(s->radius, 4);
  CE_SetValue(s->virtualVolume, 5);
  CE_SetValue(s->temperature, 6);
  CE_SetValue(s->fuel, 7);
  CE_SetValue(s->fuelPhase, 8);
  CE_SetValue(s->neighbourCount, 9);
  CE_SetValue(static_cast<int>(s->state), 10);
  CE_SetValue(s->suffocation, 11);
  CE_SetValue(s->soak, 12);
  CE_SetValue(s->soakPhase, 13);
}

void Daz_BlazeDirector::SphereTouchWithTemperature() {
  Daz_BlazeModel* model = Model();
  int index;
  float temperature, frameTime;
  // Link 3, the touch with fire, is missing from this test because it is optional and counts as 0
  // when absent.
  if (!model || !Integer(1, index) || !Value(2, temperature) || !Value(4, frameTime)) return Result(105);
  if (index < 0 || static_cast<unsigned>(index) >= model->GetSpheres() || !(frameTime >= 0.0f)) return Result(106);
  model->Ext_SphereTouchWithTemperature(static_cast<unsigned>(index), temperature, CE_GetValue(3u, 0), frameTime);
  Result(0);
}

void Daz_BlazeDirector::SphereSetState() {
  Daz_BlazeModel* model = Model();
  int index;
  if (!model || !Integer(1, index)) return Result(105);
  if (index < 0 || static_cast<unsigned>(index) >= model->GetSpheres()) return Result(106);
  eHEATSPHERESTATE state;
  const eHEATSPHERESTATE* statePtr;
  float values[3];
  const float* pointers[3];
  if (!ReadState(2, state, statePtr, values, pointers)) return Result(106);
  model->Ext_SphereSetState(static_cast<unsigned>(index), statePtr, pointers[0], pointers[1], pointers[2]);
  Result(0);
}

void Daz_BlazeDirector::SpherePaintWithSubstance() {
  Daz_BlazeModel* model = Model();
  int index, id;
  if (!model || !Integer(1, index) || !Integer(2, id)) return Result(105);
  if (index < 0 || static_cast<unsigned>(index) >= model->GetSpheres() || id < 0 ||
      id >= Daz_BlazeRegistry::kSubstances)
    return Result(106);
  // The sphere is given both the id and the pointer to that substance's parameters, so both have
  // to come from the same checked id.
  model->Ext_SpherePaintWithSubstance(static_cast<unsigned>(index), static_cast<unsigned>(id),
                                      _manager->AtSubstance(static_cast<unsigned>(id)));
  Result(0);
}

// ---- Substances ----

namespace {

// The substance's value fields in link order, from link 2 on.
float* SubstanceValue(SUBSTANCEPARAMS& s, unsigned i) {
  // Has to stay in step with the names in the mode table. Entry 4 is null because flammable is not
  // a float; callers must handle that index themselves before they dereference the result. i must
  // be below 18, as there is no range test.
  float* fields[] = {&s.ignitionTemperature, &s.combustionTemperature, &s.minTemperature, &s.maxTemperature,
                     nullptr /* flammable */, &s.fuel, &s.fuelUsagePerSec, &s.oxygenUsagePerSec, &s.heatResistance,
                     &s.coolResistance, &s.heatingThreshold, &s.coolingThreshold, &s.flameTemperature,
                     &s.suffocationFactor, &s.soak, &s.soakingFactor, &s.evaporatingFactor, &s.soakConduction};
  return fields[i];
}
D3DXVECTOR3* SubstanceVector(SUBSTANCEPARAMS& s, unsigned i) {
  D3DXVECTOR3* fields[] = {&s.substanceSpheresColor, &s.flamesColor, &s.flamesColorSpread, &s.smokeColor,
                           &s.smokeColorSpread};
  return fields[i];
}
// The positions are counted from link 2: flammable is link 6, the heat and cool resistances are
// links 10 and 11. The five vectors follow from link 20.
constexpr unsigned kSubstanceValues = 18, kFlammable = 4, kHeatResistance = 8, kCoolResistance = 9;

}  // namespace

void Daz_BlazeDirector::SubstSetParams() {
  int id;
  if (!Integer(0, id) || id < 0 || id >= Daz_BlazeRegistry::kSubstances) return;
  SUBSTANCEPARAMS& s = *_manager->AtSubstance(static_cast<unsigned>(id));
  char name[128];
  // Goes through a local buffer, so the stored name is replaced only after a successful read. The
  // full 128 bytes are copied, which the name field must be able to hold.
  if (CE_CopyString(name, sizeof(name), 1)) std::memcpy(s.name, name, sizeof(name));
  for (unsigned i = 0; i < kSubstanceValues; ++i) {
    float value;
    // A missing link skips its field, so a caller can change one parameter and leave the rest.
    if (!Value(2 + i, value)) continue;
    // Flammable becomes 1 for positive numbers and 0 otherwise. The two resistances are stored as
    // reciprocals, so 4 on the link becomes 0.25 in the substance.
    if (i == kFlammable)
      s.flammable = value > 0.0f ? 1 : 0;
    else if (i == kHeatResistance || i == kCoolResistance)
      *SubstanceValue(s, i) = Reciprocal(value);
    else
      *SubstanceValue(s, i) = value;
  }
  for (unsigned i = 0; i < 5; ++i) CE_GetVector(*SubstanceVector(s, i), 2 + kSubstanceValues + i);
  // Recomputed on each call, since either limit may have just changed. Limits of 20 and 1020 give
  // 1 / 1000 = 0.001; equal limits give 0 instead of a division by zero.
  const float span = s.maxTemperature - s.minTemperature;
  s.temperatureSpanReciprocal = span == 0.0f ? 0.0f : 1.0f / span;
}

void Daz_BlazeDirector::SubstGetParams() {
  int id;
  if (!Integer(0, id) || id < 0 || id >= Daz_BlazeRegistry::kSubstances) return;
  SUBSTANCEPARAMS& s = *_manager->AtSubstance(static_cast<unsigned>(id));
  CE_SetString(s.name, 1);
  for (unsigned i = 0; i < kSubstanceValues; ++i) {
    // Mirrors SubstSetParams: a stored resistance of 0.25 is turned back into 4, so what was set
    // is what is read.
    if (i == kFlammable)
      CE_SetValue(s.flammable ? 1 : 0, 2 + i);
    else if (i == kHeatResistance || i == kCoolResistance)
      CE_SetValue(Reciprocal(*SubstanceValue(s, i)), 2 + i);
    else
      CE_SetValue(*SubstanceValue(s, i), 2 + i);
  }
  for (unsigned i = 0; i < 5; ++i) CE_SetVector(*SubstanceVector(s, i), 2 + kSubstanceValues + i);
}

// ---- Dynamic models ----

void Daz_BlazeDirector::DFDMUpdate() {
  float frameTime;
  if (!Value(0, frameTime)) return Result(105);
  // Zero is allowed; negative and NaN times are refused.
  if (!(frameTime >= 0.0f)) return Result(106);
  _manager->Ext_DynamicFireDataModelsUpdate(frameTime);
  Result(0);
}

void Daz_BlazeDirector::DFDMGetDFDMs() { CE_SetValue(_manager->GetDFDMs(), 0); }

// ---- Debug drawing ----

namespace {

// Container ids beyond this would have the renderer grow its slot list to gigabytes.
constexpr int kMaxContainerId = 65535;

// t is the share of the first colour: 1 gives a, 0 gives b, and 0.25 gives a quarter of a with
// three quarters of b.
D3DXVECTOR3 Blend(const D3DXVECTOR3& a, float t, const D3DXVECTOR3& b) { return a * t + b * (1.0f - t); }
D3DXVECTOR4 Colour(const D3DXVECTOR3& c, float alpha) { return D3DXVECTOR4(c.x, c.y, c.z, alpha); }
bool Negative(const D3DXVECTOR3& c) { return c.x < 0.0f || c.y < 0.0f || c.z < 0.0f; }

const D3DXVECTOR3 kWhite(1, 1, 1), kBlack(0, 0, 0);

}  // namespace

bool Daz_BlazeDirector::DrawChecks(Daz_BlazeModel*& model, float& alpha, int& id) {
  // Leaves model, id and alpha filled in when it returns true. It is separate from DrawContainer
  // so that modes with further inputs can check those before they ask for a container.
  model = Model();
  if (!model) return Result(105), false;
  if (!Integer(1, id)) return Result(105), false;
  // The upper limit matters as much as the sign, because the id goes straight to the renderer.
  if (id < 0 || id > kMaxContainerId) return Result(106), false;
  if (!Value(2, alpha)) return Result(105), false;
  if (!(alpha > 0.0f)) return Result(106), false;
  return true;
}

DebugPrimitivesContainer* Daz_BlazeDirector::DrawContainer(Daz_BlazeModel* model, int id, bool needSpheres) {
  DebugRenderer* renderer = Core::CoreEngine::Instance().debugRenderer;
  // The second argument is true for every drawing mode. A missing renderer and a missing container
  // are treated alike.
  DebugPrimitivesContainer* container = renderer ? renderer->GetContainer(id, true) : nullptr;
  if (!container || (needSpheres && model->GetSpheres() == 0)) return Result(1), nullptr;
  return container;
}

DebugPrimitivesContainer* Daz_BlazeDirector::DrawTarget(Daz_BlazeModel*& model, float& alpha, bool needSpheres) {
  // Both steps in one, for modes that have nothing to check in between. A null result means that
  // the code is already set and the caller just returns.
  int id;
  return DrawChecks(model, alpha, id) ? DrawContainer(model, id, needSpheres) : nullptr;
}

namespace {

D3DXVECTOR3 World(Daz_BlazeModel* model, const HEATSPHEREPARAMS& sphere) {
  // Moves a sphere's centre from model space to world space.
  D3DXVECTOR3 world;
  D3DXVec3TransformCoord(&world, &sphere.position, &model->AtParams()->matrix);
  return world;
}

// One sphere per heat sphere at the model's sphere radius, in the colour the rule gives.
template <class Rule>
void DrawSpheres(DebugPrimitivesContainer* container, Daz_BlazeModel* model, float alpha, Rule colour) {
  // The centres are already in world space, so the spheres get an identity matrix; passing the
  // model matrix would apply it again.
  const D3DXMATRIX identity = IdentityMatrix();
  const float radius = model->AtParams()->sphereRadius;
  for (unsigned i = 0; i < model->GetSpheres(); ++i) {
    const HEATSPHEREPARAMS& sphere = *model->AtSphere(i);
    container->AddSphere(World(model, sphere), radius, identity, Colour(colour(sphere), alpha));
  }
}

}  // namespace

void Daz_BlazeDirector::RenderSubstance() {
  Daz_BlazeModel* model;
  float alpha;
  DebugPrimitivesContainer* container = DrawTarget(model, alpha, true);
  if (!container) return;
  D3DXVECTOR3 force;
  const bool forced = CE_GetVector(force, 3);
  // A sphere without a substance takes the colour of the last one before it that had one, or white
  // if there was none. This relies on DrawSpheres visiting the spheres in index order.
  D3DXVECTOR3 previous = kWhite;
  DrawSpheres(container, model, alpha, [&](const HEATSPHEREPARAMS& s) {
    if (forced) return force;
    if (s.substance) previous = s.substance->substanceSpheresColor;
    return previous;
  });
}

void Daz_BlazeDirector::RenderHeat() {
  Daz_BlazeModel* model;
  float alpha, low, high;
  int id;
  if (!DrawChecks(model, alpha, id)) return;
  if (!Value(3, low) || !Value(4, high)) return Result(105);
  const int count = GetChildLinkPositionCount(5);
  // At least two colours and a real temperature range are needed, since the step below divides by
  // count - 1 and later serves as a divisor itself.
  if (!(low < high) || count < 2) return Result(106);
  DebugPrimitivesContainer* container = DrawContainer(model, id, true);
  if (!container) return;
  std::vector<D3DXVECTOR3> colours;
  try {
    // Positions that hold no vector stay black, so a gap doesn't move the colours after it.
    colours.resize(static_cast<size_t>(count), kBlack);
  } catch (const std::bad_alloc&) {
    return Result(2);
  }
  for (int p = 0; p < count; ++p)
    if (auto* v = LinkedChannelAs<Daz_VectorChannel>(GetChildFromLinkPosition(5, p), HostTypes::ValueVector))
      colours[static_cast<size_t>(p)] = v->GetVector();
  // Spreads the colours evenly over the range. From 0 to 100 with three colours the step is 50; a
  // temperature of 60 gives x = 1.2, so j = 1 and t = 10 / 50 = 0.2, which is 0.8 of colour 1 plus
  // 0.2 of colour 2.
  const float step = (high - low) / static_cast<float>(count - 1);
  DrawSpheres(container, model, alpha, [&](const HEATSPHEREPARAMS& s) {
    if (!s.substance) return kBlack;
    const float x = (s.temperature - low) / step;
    // Comes before the conversion, so a very high temperature isn't turned into an integer or used
    // as an index. Temperatures at or above the top take the last colour.
    if (x >= static_cast<float>(count - 1)) return colours.back();
    const int j = CoreFramework::FloatToInt(x);
    if (j < 0) return colours.front();
    const float t = ((s.temperature - low) - static_cast<float>(j) * step) / step;
    // Exactly on a step there is nothing to mix, and the second colour is not read.
    if (t > 0.0f && t < 1.0f) return colours[j] * (1.0f - t) + colours[j + 1] * t;
    return colours[j];
  });
}

void Daz_BlazeDirector::RenderFuel() {
  Daz_BlazeModel* model;
  float alpha;
  DebugPrimitivesContainer* container = DrawTarget(model, alpha, true);
  if (!container) return;
  // Both colours are optional: green for full and red for empty.
  const D3DXVECTOR3 full = CE_GetVector(3, D3DXVECTOR3(0, 1, 0)), empty = CE_GetVector(4, D3DXVECTOR3(1, 0, 0));
  DrawSpheres(container, model, alpha, [&](const HEATSPHEREPARAMS& s) {
    // Without a substance or a positive volume the fuel phase isn't used, and the sphere is drawn
    // black.
    if (!s.substance || !(s.virtualVolume > 0.0f)) return kBlack;
    return Blend(full, s.fuelPhase, empty);
  });
}

void Daz_BlazeDirector::RenderBurn() {
  Daz_BlazeModel* model;
  float alpha;
  DebugPrimitivesContainer* container = DrawTarget(model, alpha, true);
  if (!container) return;
  D3DXVECTOR3 neutral, onFire, burned;
  if (!CE_GetVector(neutral, 3) || !CE_GetVector(onFire, 4) || !CE_GetVector(burned, 5)) return;
  DrawSpheres(container, model, alpha, [&](const HEATSPHEREPARAMS& s) {
    // A burning sphere fades to neutral as it suffocates: at 0 it has the full fire colour, at
    // 0.25 three quarters of it, and at 1 it looks neutral.
    if (s.state == HEATSPHERE_ONFIRE) return Blend(onFire, 1.0f - s.suffocation, neutral);
    return s.state == HEATSPHERE_BURNEDOUT ? burned : neutral;
  });
}

void Daz_BlazeDirector::RenderSoak() {
  Daz_BlazeModel* model;
  float alpha;
  DebugPrimitivesContainer* container = DrawTarget(model, alpha, true);
  if (!container) return;
  const D3DXVECTOR3 dry = CE_GetVector(3, kWhite), wet = CE_GetVector(4, D3DXVECTOR3(0, 0, 1));
  DrawSpheres(container, model, alpha, [&](const HEATSPHEREPARAMS& s) {
    if (!s.substance || !(s.virtualVolume > 0.0f)) return kBlack;
    // A soak phase of 1 gives the wet colour, 0 the dry one.
    return Blend(wet, s.soakPhase, dry);
  });
}

void Daz_BlazeDirector::RenderBoundingSphere() {
  Daz_BlazeModel* model;
  float alpha;
  // Passes false because the bounding sphere comes from the model's parameters and can be drawn
  // without any heat spheres.
  DebugPrimitivesContainer* container = DrawTarget(model, alpha, false);
  if (!container) return;
  const Daz_BlazeModel::PARAMS* params = model->AtParams();
  D3DXVECTOR3 centre;
  D3DXVec3TransformCoord(&centre, &params->virtualSphereCentre, &params->matrix);
  container->AddSphere(centre, params->virtualSphereRadius, IdentityMatrix(), Colour(CE_GetVector(3, kWhite), alpha));
}

void Daz_BlazeDirector::RenderSphereWithNeighbors() {
  Daz_BlazeModel* model;
  float alpha;
  DebugPrimitivesContainer* container = DrawTarget(model, alpha, true);
  if (!container) return;
  int index;
  const float factor = CE_GetValue(5u, 1.0f);
  if (!Index(4, index) || static_cast<unsigned>(index) >= model->GetSpheres() || !(factor > 0.0f)) return;
  const D3DXVECTOR4 colour = Colour(CE_GetVector(3, kWhite), alpha);
  const HEATSPHEREPARAMS& sphere = *model->AtSphere(static_cast<unsigned>(index));
  // Uses the sphere's own radius times the factor, unlike DrawSpheres, which takes one radius for
  // the whole model.
  container->AddSphere(World(model, sphere), factor * sphere.radius, IdentityMatrix(), colour);
  // Both the array and the single entry may be null, and such neighbours are skipped.
  for (uint32_t n = 0; n < sphere.neighbourCount; ++n)
    if (const HEATSPHEREPARAMS* neighbour = sphere.neighbours ? sphere.neighbours[n] : nullptr)
      container->AddSphere(World(model, *neighbour), factor * neighbour->radius, IdentityMatrix(), colour);
}

void Daz_BlazeDirector::RenderSpreadScale(int which) {
  Daz_BlazeModel* model;
  float alpha;
  int id;
  if (!DrawChecks(model, alpha, id)) return;
  const D3DXVECTOR3 first = CE_GetVector(3, kWhite);
  // The second colour exists in the smoke mode alone; for the others white stands in, which passes
  // the test below.
  const D3DXVECTOR3 second = which == 2 ? CE_GetVector(4, kWhite) : kWhite;
  // Checked before DrawContainer, so a bad colour doesn't request a container.
  if (Negative(first) || Negative(second)) return Result(106);
  DebugPrimitivesContainer* container = DrawContainer(model, id, true);
  if (!container) return;
  const float radius = model->AtParams()->sphereRadius;
  for (unsigned i = 0; i < model->GetSpheres(); ++i) {
    const HEATSPHEREPARAMS& sphere = *model->AtSphere(i);
    // The local-smoke mode draws the flames scale, without the model matrix.
    const D3DXVECTOR3& scale = which == 2 ? sphere.smokeSpreadScale : sphere.flamesSpreadScale;
    D3DXMATRIX rotation;
    D3DXMatrixScaling(&rotation, scale.x, scale.y, scale.z);
    // The scaling comes first in the product, so it works along the model's own axes before the
    // model matrix turns them. The other two modes keep the plain scaling, with the centre still
    // placed by World.
    if (which == 0) D3DXMatrixMultiply(&rotation, &rotation, &model->AtParams()->matrix);
    // In the smoke mode, spheres whose smoke is switched off are drawn in the second colour.
    const D3DXVECTOR3& colour = which == 2 && !sphere.smokeEnabled ? second : first;
    container->AddSphere(World(model, sphere), radius, rotation, Colour(colour, alpha));
  }
  Result(0);
}

CHANNEL_PLUGIN_ENTRY(Daz_BlazeDirector, "Kiln_Command", Daz_BlazeDirector::TypeGuid(), HostTypes::Value)
