/*
 * Keeps the rooms, openings and models of a fire scene and advances them in steps. Models are held
 * as unowned pointers, static ones in the room that contained them when added, dynamic ones in a
 * list of their own. The per-frame update restores lost visuals, steps each dynamic model against
 * its current room and then lets the models act on each other in pairs. Models and openings only
 * add to a room's pending amounts; Ext_UpdateRoom turns these into oxygen and temperature, and the
 * caller must run it and Ext_UpdateOpening, since the per-frame update does not.
 */
#include "Daz_BlazeRegistry.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "D3DDeviceProvider.h"
#include "mmsystem.h"

namespace {

// The managers alive in this process: a model that outlives its manager must not call into it.
std::set<Daz_BlazeRegistry*>& LiveManagers() {
  // Created on first use inside a manager's constructor, so it is complete before that manager is
  // and outlives even a manager with static storage.
  static std::set<Daz_BlazeRegistry*> managers;
  return managers;
}

// Keeps the model lists free of duplicates; a dynamic model listed twice would be stepped twice a
// frame and paired with itself.
template <class V, class E>
void AddOnce(V& list, E item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class V, class E>
void RemoveAll(V& list, E item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

Daz_BlazeRegistry::Daz_BlazeRegistry() {
  for (SUBSTANCEPARAMS& s : _substances) std::strcpy(s.name, "[unknown name]");
  SetChannelName("Kiln_Manager");
  LiveManagers().insert(this);
}

Daz_BlazeRegistry::~Daz_BlazeRegistry() {
  // Unregistering comes first, so an auto-remove callback arriving from here on returns without
  // touching the lists.
  LiveManagers().erase(this);
  // Models that outlive the manager keep no pointer into its substances.
  auto forget = [this](Daz_BlazeModel* model) {
    // The pointer is checked against the live models before it is used, as the model may already
    // be gone.
    if (!Daz_BlazeModel::IsLive(model)) return;
    for (unsigned i = 0; i < model->GetSpheres(); ++i) {
      HEATSPHEREPARAMS* sphere = model->AtSphereParams(i);
      // Only pointers into this manager's own array are cleared; a substance supplied from
      // elsewhere stays.
      if (sphere->substance >= _substances && sphere->substance < _substances + kSubstances) sphere->substance = nullptr;
    }
  };
  for (CRoom& room : _rooms)
    for (Daz_BlazeModel* model : room._staticModels) forget(model);
  for (Daz_BlazeModel* model : _dynamicModels) forget(model);
}

void Daz_BlazeRegistry::CallChannel() {}

bool Daz_BlazeRegistry::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool Daz_BlazeRegistry::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

void Daz_BlazeRegistry::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_BlazeModel::TypeGuid(), list);
  AddChannelGuidDepend(kD3DDeviceProviderType, list);
}

void Daz_BlazeRegistry::InvalidateDeviceObjects() {
  for (CRoom& room : _rooms)
    for (Daz_BlazeModel* model : room._staticModels) model->AtVisual()->OnDeviceLost();
  for (Daz_BlazeModel* model : _dynamicModels) model->AtVisual()->OnDeviceLost();
  // Makes the next Ext_DynamicFireDataModelsUpdate restore the visuals.
  _params.restored = 0;
}

void Daz_BlazeRegistry::InvalidateDirectGraphics() {}

// A negative volume marks a room without bounds, which contains every point. Otherwise the point
// is taken into room space, where the room is the cube from -1 to 1 with its faces excluded: in a
// room scaled by 5, x = 4 becomes 0.8 and is inside, x = 5 becomes 1 and is outside.
bool Daz_BlazeRegistry::Contains(const ROOMPARAMS& room, const D3DXVECTOR3& point) {
  if (room.virtualVolume < 0.0f) return true;
  D3DXVECTOR3 local;
  D3DXVec3TransformCoord(&local, &point, &room.inverseMatrix);
  return local.x > -1.0f && local.x < 1.0f && local.y > -1.0f && local.y < 1.0f && local.z > -1.0f && local.z < 1.0f;
}

int Daz_BlazeRegistry::RoomOf(Daz_BlazeModel* model) {
  const D3DXVECTOR3 zero(0, 0, 0);
  D3DXVECTOR3 origin;
  D3DXVec3TransformCoord(&origin, &zero, &model->AtParams()->matrix);
  // Searching from the end lets a later room win over an earlier one, so an unbounded room added
  // first serves as the fallback. The test-then-decrement form stops at 0 without wrapping the
  // unsigned index.
  for (size_t i = _rooms.size(); i-- > 0;)
    if (Contains(_rooms[i]._params, origin)) return static_cast<int>(i);
  return -1;
}

// Openings hold raw pointers into the room vector, which go stale whenever it grows or shifts, so
// each change to it must end with this call. An index with no room gives null.
void Daz_BlazeRegistry::RefreshOpenings() {
  for (OPENINGPARAMS& opening : _openings) {
    opening.room1Params = AtRoomParams(opening.room1);
    opening.room2Params = AtRoomParams(opening.room2);
  }
}

void Daz_BlazeRegistry::Ext_RoomAdd() {
  _rooms.emplace_back();
  RefreshOpenings();
}

void Daz_BlazeRegistry::Ext_RoomRemove(unsigned i) {
  if (i >= _rooms.size()) return;
  _rooms.erase(_rooms.begin() + i);
  RefreshOpenings();
}

void Daz_BlazeRegistry::Ext_RoomRemoveAll() {
  while (!_rooms.empty()) Ext_RoomRemove(0);
}

void Daz_BlazeRegistry::Ext_RoomSetMatrix(unsigned i, const D3DXMATRIX& matrix) {
  ROOMPARAMS* room = AtRoomParams(i);
  if (!room) return;
  room->matrix = matrix;
  // A singular matrix leaves the previous inverse.
  D3DXMatrixInverse(&room->inverseMatrix, nullptr, &matrix);
}

void Daz_BlazeRegistry::Ext_UpdateRoom(unsigned i, float dt) {
  ROOMPARAMS* room = AtRoomParams(i);
  if (!room) return;
  // The order matters: pending use first, then replenishment, then the cap. With oxygen 9.8,
  // pending -0.5, ratio 2, dt 0.5 and maximum 10, it goes to 9.3, then 10.3, and ends at 10.
  // Clearing the pending amount keeps it from being applied twice.
  room->oxygen += room->pendingOxygen;
  room->pendingOxygen = 0;
  if (room->virtualVolume < 0.0f) room->oxygen += room->oxygenReplenishRatio * dt;
  room->oxygen = std::min(room->oxygen, room->oxygenMax);
  room->temperature += room->pendingHeat;
  room->pendingHeat = 0;
}

void Daz_BlazeRegistry::Ext_OpeningAdd(OPENINGPARAMS& opening) {
  // The list stores a copy, and only that copy gets its room pointers set from the indices.
  _openings.push_back(opening);
  RefreshOpenings();
}

void Daz_BlazeRegistry::Ext_OpeningRemove(unsigned i) {
  if (i < _openings.size()) _openings.erase(_openings.begin() + i);
}

void Daz_BlazeRegistry::Ext_UpdateOpening(unsigned i, float dt) {
  OPENINGPARAMS* opening = AtOpening(i);
  if (!opening) return;
  // The rooms are read by index: a room removed from the end takes the opening's effect along.
  ROOMPARAMS* room1 = AtRoomParams(opening->room1);
  ROOMPARAMS* room2 = AtRoomParams(opening->room2);
  // The open state only decides whether anything flows; it does not scale the amount. The negated
  // comparison also turns away NaN.
  if (!room1 || !room2 || !(opening->openState > 0.0f)) return;
  ROOMPARAMS* poorer = room2->oxygen < room1->oxygen ? room2 : room1;
  ROOMPARAMS* richer = poorer == room1 ? room2 : room1;
  if (!(poorer->oxygen < poorer->oxygenMax)) return;
  // A ratio of 2 over 0.5 s asks for 1 unit. A richer room holding 0.4 gives just 0.4, and one
  // holding nothing ends the exchange.
  const float wanted = opening->oxygenExchangeRatio * dt;
  float amount;
  if (richer->oxygen > wanted)
    amount = wanted;
  else if (richer->oxygen > 0.0f)
    amount = richer->oxygen;
  else
    return;
  // Both sides change by the same amount, so the exchange neither creates nor destroys oxygen; the
  // levels themselves move at the next Ext_UpdateRoom.
  richer->pendingOxygen -= amount;
  poorer->pendingOxygen += amount;
}

void Daz_BlazeRegistry::Ext_FireDataModelAdd(Daz_BlazeModel* model) {
  if (!model) return;
  if (model->AtParams()->dynamic) {
    AddOnce(_dynamicModels, model);
    return;
  }
  // The room is chosen once, at this moment; moving the room or model later does not reassign it.
  // A static model outside every room is not stored.
  const int room = RoomOf(model);
  if (room >= 0) AddOnce(_rooms[room]._staticModels, model);
}

void Daz_BlazeRegistry::Ext_FireDataModelRemove(Daz_BlazeModel* model) {
  if (!model) return;
  // A model does not record which room lists it, so all of them are searched.
  for (CRoom& room : _rooms) RemoveAll(room._staticModels, model);
  RemoveAll(_dynamicModels, model);
}

void Daz_BlazeRegistry::CallBackAutoRemoveFDM(Daz_BlazeModel* model, Daz_BlazeRegistry* manager) {
  // The manager pointer may be stale, so it is only compared with the registered ones before being
  // followed.
  if (!model || !manager || !LiveManagers().count(manager)) return;
  manager->Ext_FireDataModelRemove(model);
}

// Stops at the first failure and leaves the restored flag at 0, so the next update tries again
// from the first model.
int Daz_BlazeRegistry::RestoreObjects() {
  for (CRoom& room : _rooms)
    for (Daz_BlazeModel* model : room._staticModels)
      if (model->AtVisual()->OnRestore() != 0) return 1;
  for (Daz_BlazeModel* model : _dynamicModels)
    if (model->AtVisual()->OnRestore() != 0) return 1;
  _params.restored = 1;
  return 0;
}

void Daz_BlazeRegistry::Ext_DynamicFireDataModelsUpdate(float dt) {
  if (_params.restored == 0) RestoreObjects();
  _params.updateTime = 0;
  _params.interactionTime = 0;
  // Taken after restoration, so neither reported time includes it.
  const DWORD start = timeGetTime();
  if (_dynamicModels.empty() || _rooms.empty()) return;
  for (Daz_BlazeModel* model : _dynamicModels) {
    // Idle time advances even for a model that is in no room and is therefore not stepped.
    model->AtVisual()->UpdateIdleTime(dt);
    const int room = RoomOf(model);
    if (room >= 0) model->Ext_ModelUpdate(dt, &_rooms[room]._params);
  }
  _params.updateTime = static_cast<float>(timeGetTime() - start) * 0.001f;
  if (_dynamicModels.size() < 2) return;
  // Starting j after i visits each pair once, for three models 0-1, 0-2 and 1-2. One call per pair
  // is enough because the interaction works in both directions.
  for (size_t i = 0; i < _dynamicModels.size(); ++i)
    for (size_t j = i + 1; j < _dynamicModels.size(); ++j) _dynamicModels[i]->Ext_ModelInteract(_dynamicModels[j], dt);
  // Measured from the same start as updateTime, so it includes the stepping as well as the
  // interaction.
  _params.interactionTime = static_cast<float>(timeGetTime() - start) * 0.001f;
}

CHANNEL_PLUGIN_ENTRY_EX(Daz_BlazeRegistry, "Kiln_Manager", Daz_BlazeRegistry::TypeGuid(), Daz_BlazeRegistry::TypeGuid(),
                        7, 1)
