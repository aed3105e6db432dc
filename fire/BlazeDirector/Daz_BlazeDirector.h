// The fire command: the command channel through which scenes drive the fire simulation. The
// chosen mode decides the links; each call runs the mode once against the scene's fire
// manager and the linked fire data model.
#pragma once
#include <initializer_list>
#include "ChannelExtension.h"
#include "CommandChannel/CommandChannelInterface.h"
#include "Daz_BlazeRegistry.h"
#include "PluginExport.h"

class Daz_BlazeDirector;
class DebugPrimitivesContainer;
CHANNEL_CLASS_NAME(Daz_BlazeDirector);

class PLUGIN_EXPORT Daz_BlazeDirector : public CommandChannelInterface<Daz_BlazeDirector>,
                                        public ChannelExtension<Daz_BlazeDirector> {
 public:
  // 74CE908E-302F-4B5B-BB4B-000794B0CB24
  static GUID TypeGuid() { return {0x74CE908E, 0x302F, 0x4B5B, {0xBB, 0x4B, 0x00, 0x07, 0x94, 0xB0, 0xCB, 0x24}}; }

  Daz_BlazeDirector();

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;
  void CCI_CreateChildLinks() override;

 private:
  typedef void (Daz_BlazeDirector::*Row)();
  class FieldReader;

  void Say(const char* text);
  void Result(int code) { CCI_SetReturnValue(code); }
  bool Value(unsigned link, float& value) { return CE_GetValue(value, link); }
  bool Integer(unsigned link, int& value) { return CE_GetValue(value, link); }
  // A linked index that is 0 or more.
  bool Index(unsigned link, int& index) { return Integer(link, index) && index >= 0; }
  // Each linked value from link 1 on overwrites its field; or each field goes to its link.
  void ReadFields(std::initializer_list<float*> fields);
  void WriteFields(std::initializer_list<float> values);
  Daz_BlazeModel* Model(unsigned link = 0);
  Daz_DX8_CollisionObject* Collision(unsigned link);
  Daz_DX8_ObjectDataChannel* ObjectData(unsigned link);
  // The state of a set-state mode: false (106) for a state outside 0 to 2.
  bool ReadState(unsigned first, eHEATSPHERESTATE& state, const eHEATSPHERESTATE*& statePtr, float values[3],
                 const float* pointers[3]);

  void RoomGetRooms();
  void RoomAddToManager();
  void RoomRemoveFromManager();
  void RoomSetMatrix();
  void RoomUpdate();
  void RoomGetState();
  void RoomSetState();
  void OpeningGetOpenings();
  void OpeningAddToManager();
  void OpeningRemoveFromManager();
  void OpeningUpdate();
  void OpeningGetState();
  void OpeningSetState();
  void ModelSetMatrix();
  void ModelCreate();
  void ModelInfo();
  void ModelAddToManager();
  void ModelRemoveFromManager();
  void ModelSetState();
  void ModelSetStateVSB();
  void ModelRayTest();
  void ModelUpdateObjectData();
  void VisualFlamesCreate() { VisualCreate(true); }
  void VisualLocalSmokeCreate() { VisualCreate(false); }
  void VisualCreate(bool flames);
  void VisualFlamesUpdateGPU() { VisualUpdateGPU(true); }
  void VisualLocalSmokeUpdateGPU() { VisualUpdateGPU(false); }
  void VisualUpdateGPU(bool flames);
  void VisualFlamesSetParams() { VisualLocalSetParams(0); }
  void VisualLocalSmokeSetParams() { VisualLocalSetParams(1); }
  void VisualLocalSetParams(int which);
  void VisualSmokeSetParams();
  void ChangesSphDelete();
  void ChangesSphMove();
  void ChangesSphLink();
  void ChangesSphSetRadius();
  void ChangesSphSetFVS() { ChangesSphSetScale(FDMCHANGE_FLAMESSCALE); }
  void ChangesSphSetSVS() { ChangesSphSetScale(FDMCHANGE_SMOKESCALE); }
  void ChangesSphSetScale(int type);
  void ChangesSphEnableSV();
  void ChangesGeneric();
  void Apply(Daz_BlazeModel* model, const FDMCHANGE& change);
  void AppChangesGetAmount();
  void AppChangesGetChange();
  void AppChangesClear();
  void SphereInfo();
  void SphereTouchWithTemperature();
  void SphereSetState();
  void SpherePaintWithSubstance();
  void SubstSetParams();
  void SubstGetParams();
  void DFDMUpdate();
  void DFDMGetDFDMs();

  // Debug drawing: the common checks, then the container; null (with the value set) when the
  // mode ends there.
  bool DrawChecks(Daz_BlazeModel*& model, float& alpha, int& id);
  DebugPrimitivesContainer* DrawContainer(Daz_BlazeModel* model, int id, bool needSpheres);
  DebugPrimitivesContainer* DrawTarget(Daz_BlazeModel*& model, float& alpha, bool needSpheres);
  void RenderSubstance();
  void RenderHeat();
  void RenderFuel();
  void RenderBurn();
  void RenderSoak();
  void RenderBoundingSphere();
  void RenderSphereWithNeighbors();
  void RenderFVSS() { RenderSpreadScale(0); }
  void RenderLSVSS() { RenderSpreadScale(1); }
  void RenderSVSS() { RenderSpreadScale(2); }
  void RenderSpreadScale(int which);

  ChildCreation _record;
  Daz_BlazeRegistry* _manager = nullptr;          // found afresh at every call
  Core::ParticleManager* _particles = nullptr;
};
