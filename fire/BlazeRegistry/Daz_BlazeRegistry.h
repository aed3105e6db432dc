// The fire manager: the scene-wide keeper of the ten substances, the rooms with their oxygen
// and temperature, the openings between them and the fire data models. Once a frame it steps
// every dynamic model in the room that contains it and lets the dynamic models exchange heat.
#pragma once
#include <vector>

#include "Daz_BlazeModel.h"
#include "FireRecords.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT CRoom {
 public:
  CRoom() = default;
  CRoom(const CRoom&) = default;
  CRoom& operator=(const CRoom&) = default;
  virtual ~CRoom() = default;

  ROOMPARAMS _params;
  std::vector<Daz_BlazeModel*> _staticModels;  // not owned, each once
};

class PLUGIN_EXPORT Daz_BlazeRegistry : public Daz_DX8_D3DDeviceUse {
 public:
  // B68F7D76-2C8B-4A74-A8D9-1BF6CE31F1EA
  static GUID TypeGuid() { return {0xB68F7D76, 0x2C8B, 0x4A74, {0xA8, 0xD9, 0x1B, 0xF6, 0xCE, 0x31, 0xF1, 0xEA}}; }
  enum { kSubstances = 10 };

  struct PARAMS {
    float updateTime = 0;
    float interactionTime = 0;
    int32_t restored = 0;
  };

  Daz_BlazeRegistry();
  ~Daz_BlazeRegistry() override;
  Daz_BlazeRegistry(const Daz_BlazeRegistry&) = delete;
  Daz_BlazeRegistry& operator=(const Daz_BlazeRegistry&) = delete;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  void InvalidateDeviceObjects() override;
  void InvalidateDirectGraphics() override;

  PARAMS* AtParams() { return &_params; }
  SUBSTANCEPARAMS* AtSubstance(unsigned i) { return &_substances[i]; }
  unsigned GetRooms() const { return static_cast<unsigned>(_rooms.size()); }
  unsigned GetOpenings() const { return static_cast<unsigned>(_openings.size()); }
  unsigned GetDFDMs() const { return static_cast<unsigned>(_dynamicModels.size()); }
  CRoom* AtRoom(unsigned i) { return i < _rooms.size() ? &_rooms[i] : nullptr; }
  // Valid until the next room is added or removed.
  ROOMPARAMS* AtRoomParams(unsigned i) { return i < _rooms.size() ? &_rooms[i]._params : nullptr; }
  OPENINGPARAMS* AtOpening(unsigned i) { return i < _openings.size() ? &_openings[i] : nullptr; }
  Daz_BlazeModel* AtDFDM(unsigned i) { return i < _dynamicModels.size() ? _dynamicModels[i] : nullptr; }

  void Ext_RoomAdd();
  void Ext_RoomRemove(unsigned i);
  void Ext_RoomRemoveAll();
  void Ext_RoomSetMatrix(unsigned i, const D3DXMATRIX& matrix);
  void Ext_UpdateRoom(unsigned i, float dt);
  void Ext_OpeningAdd(OPENINGPARAMS& opening);
  void Ext_OpeningRemove(unsigned i);
  void Ext_UpdateOpening(unsigned i, float dt);
  void Ext_FireDataModelAdd(Daz_BlazeModel* model);
  void Ext_FireDataModelRemove(Daz_BlazeModel* model);
  static void CallBackAutoRemoveFDM(Daz_BlazeModel* model, Daz_BlazeRegistry* manager);
  void Ext_DynamicFireDataModelsUpdate(float dt);

  // True when the room contains the point.
  static bool Contains(const ROOMPARAMS& room, const D3DXVECTOR3& point);

 private:
  int RestoreObjects();
  // The last room that contains the model's origin, or -1.
  int RoomOf(Daz_BlazeModel* model);
  void RefreshOpenings();

  SUBSTANCEPARAMS _substances[kSubstances];
  std::vector<CRoom> _rooms;
  std::vector<OPENINGPARAMS> _openings;
  std::vector<Daz_BlazeModel*> _dynamicModels;
  PARAMS _params;
};
