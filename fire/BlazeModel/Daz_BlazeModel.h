// The fire data model: heat spheres fitted to a collision object, each with a substance,
// temperature, fuel, water and a burning state, and the particle visuals of its fire. The
// channel does nothing when called: the manager and the fire command drive it through its
// exported members.
#pragma once
#include <vector>

#include "ChannelExtension.h"
#include "CoreParticles.h"
#include "DeviceChannels.h"
#include "FireRecords.h"
#include "PluginExport.h"

class Daz_BlazeRegistry;
class Daz_BlazeModel;
CHANNEL_CLASS_NAME(Daz_BlazeModel);
extern template class PLUGIN_EXPORT ChannelExtension<Daz_BlazeModel>;

// The flames, local smoke and smoke of one model.
class PLUGIN_EXPORT FDM_Visual {
 public:
  // Emission of the flames or of the local smoke; every spread is an absolute amount.
  struct FDM_LOCALVISUALPARAMS {
    float particlesPerUpdate;
    D3DXVECTOR3 defaultPositionSpreadScale;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 velocitySpread;
    D3DXVECTOR3 acceleration;
    D3DXVECTOR3 accelerationSpread;
    float size;
    float sizeSpread;
    float lifeTime;
    float lifeTimeSpread;
    float alpha;
    float alphaSpread;
    float rotationSpeed;
    float rotationSpeedSpread;
    float emissionInterval;
    float emissionIntervalSpread;
  };
  struct FDM_VISUALSMOKEPARAMS {
    float particlesPerUpdate;
    D3DXVECTOR3 defaultPositionSpreadScale;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 velocitySpread;
    float size;
    float sizeSpread;
    float lifeTime;
    float lifeTimeSpread;
    float alpha;
    float alphaSpread;
    float rotationSpeed;
    float rotationSpeedSpread;
    float particlesCollide;
    float visualEnabledByDefault;
    float emissionInterval;
    float emissionIntervalSpread;
    float velocityYFriction;
    float velocityYFrictionSpread;
    float startSize;
    float startSizeSpread;
  };
  enum { kRecentMatrices = 50 };
  static constexpr float kRecentMatrixInterval = 0.05f;

  FDM_Visual();
  ~FDM_Visual();
  FDM_Visual(const FDM_Visual&) = delete;
  FDM_Visual& operator=(const FDM_Visual&) = delete;

  FDM_LOCALVISUALPARAMS* AtVisualFlamesParams() { return &_flames; }
  FDM_LOCALVISUALPARAMS* AtVisualLocalSmokeParams() { return &_localSmoke; }
  FDM_VISUALSMOKEPARAMS* AtVisualSmokeParams() { return &_smoke; }
  Core::SimpleParticlesBuffer* AtVisualFlames() { return _flamesBuffer; }
  Core::SimpleParticlesBuffer* AtVisualLocalSmoke() { return _localSmokeBuffer; }
  bool IsRestored() const { return _restored; }
  D3DXMATRIX* AtRecentMatrices() { return _recentMatrices; }
  float GetRecentMatricesTimer() const { return _recentMatricesTimer; }

  // Adds the matrix to the history, newest first, once more than 0.05 s have gathered; at
  // most one entry a call.
  void SetMatrix(const D3DXMATRIX& matrix, float dt);
  void UpdateIdleTime(float dt);
  // Restores both buffers on the core engine's device: 0, or the failing buffer's code.
  int OnRestore();
  void OnDeviceLost();

 protected:
  friend class Daz_BlazeModel;
  void EmitFlames(HEATSPHEREPARAMS* sphere);
  void EmitLocalSmoke(HEATSPHEREPARAMS* sphere);
  void EmitSmoke(HEATSPHEREPARAMS* sphere, const D3DXMATRIX& modelMatrix);

 private:
  FDM_LOCALVISUALPARAMS _flames;
  FDM_LOCALVISUALPARAMS _localSmoke;
  FDM_VISUALSMOKEPARAMS _smoke;
  Core::SimpleParticlesBuffer* _flamesBuffer;
  Core::SimpleParticlesBuffer* _localSmokeBuffer;
  bool _restored;
  D3DXMATRIX _recentMatrices[kRecentMatrices];
  float _recentMatricesTimer;
};

class PLUGIN_EXPORT Daz_BlazeModel : public R3o_Channel, public ChannelExtension<Daz_BlazeModel> {
 public:
  // 5A128C9F-AF5D-4F94-8CBF-19E272D8F734
  static GUID TypeGuid() { return {0x5A128C9F, 0xAF5D, 0x4F94, {0x8C, 0xBF, 0x19, 0xE2, 0x72, 0xD8, 0xF7, 0x34}}; }
  enum { kSubstances = 10 };
  // Creation refuses grids of more cells than this.
  static constexpr uint64_t kMaxGridCells = uint64_t(1) << 24;

  struct PARAMS {
    float sphereRadius = 0;
    float secondSize = 0;
    uint32_t spheres = 0;
    uint32_t spheresOnFire = 0;
    D3DXVECTOR3 virtualSphereCentre{0, 0, 0};
    float virtualSphereRadius = 0;
    D3DXMATRIX matrix = IdentityMatrix();
    Daz_DX8_ObjectDataChannel* objectData = nullptr;
    float creationTime = 0;
    int32_t dynamic = 0;
    float virtualVolume = 0;
    float averageTemperature = 0;
    std::vector<FDMCHANGE> changesToApply;
    std::vector<FDMCHANGE> appliedChanges;
  };
  typedef void (*AutoRemoveCallback)(Daz_BlazeModel*, Daz_BlazeRegistry*);
  static AutoRemoveCallback ms_pCB;

  Daz_BlazeModel();
  ~Daz_BlazeModel() override;
  Daz_BlazeModel(const Daz_BlazeModel&) = delete;
  Daz_BlazeModel& operator=(const Daz_BlazeModel&) = delete;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  void CE_ExecuteTrigger(unsigned trigger, void* data) override;

  PARAMS* AtParams() { return &_params; }
  unsigned GetSpheres() const { return _params.spheres; }
  CHeatSphere* AtSphere(unsigned index) { return &_spheres[index]; }
  HEATSPHEREPARAMS* AtSphereParams(unsigned index) { return &_spheres[index]; }
  HEATSPHEREPARAMS* AtSphereOnFireParams(unsigned index) { return _onFire[index]; }
  FDM_Visual* AtVisual() { return &_visual; }
  Daz_BlazeRegistry* AtManager() const { return _manager; }

  int Ext_ModelCreate(Daz_DX8_CollisionObject* collisionObject, const D3DXMATRIX& matrix,
                      Daz_DX8_ObjectDataChannel* objectData, float sphereRadius, float secondSize,
                      unsigned substanceId, SUBSTANCEPARAMS* substance, const D3DXVECTOR3& correctionOffset,
                      int smartFit, float virtualVolume);
  void Ext_ModelUpdate(float dt, ROOMPARAMS* room);
  void Ext_ModelInteract(Daz_BlazeModel* other, float dt);
  void Ext_ModelUpdateVisual(float dt);
  void Ext_ModelSetMatrix(const D3DXMATRIX& matrix, float dt);
  void Ext_SphereTouchWithTemperature(unsigned index, float temperature, int touchWithFire, float factor);
  void Ext_SpherePaintWithSubstance(unsigned index, unsigned substanceId, SUBSTANCEPARAMS* substance);
  void Ext_SphereSetState(unsigned index, const eHEATSPHERESTATE* state, const float* fuelPercentage,
                          const float* temperature, const float* soakPercentage);
  void Ext_ModelSetState(const eHEATSPHERESTATE* state, const float* fuelPercentage, const float* temperature,
                         const float* soakPercentage);
  void Ext_AddWater(const D3DXVECTOR3& position, float radius, float amount, float dt);
  void Ext_ModelRayTest(D3DXVECTOR3& start, D3DXVECTOR3& direction, float length, int& hitIndex);
  int Ext_ModelUpdateObjectData();
  void Ext_ModelChangesAddChangeToApply(const FDMCHANGE& change) { _params.changesToApply.push_back(change); }
  void Ext_ModelChangesAddAppliedChange(const FDMCHANGE& change) { _params.appliedChanges.push_back(change); }
  void Ext_ModelChangesApply(int clearQueue);
  unsigned Ext_GetAppliedChanges() const { return static_cast<unsigned>(_params.appliedChanges.size()); }
  FDMCHANGE* Ext_AtAppliedChange(unsigned index) {
    return index < _params.appliedChanges.size() ? &_params.appliedChanges[index] : nullptr;
  }
  int SetManagerPointers(Daz_BlazeRegistry* manager, Core::ParticleManager* particleManager);
  void SphereOnFire(HEATSPHEREPARAMS* sphere, int add);
  static void PassCallBackAutoRemoveFDM(AutoRemoveCallback callback) { ms_pCB = callback; }
  // True while the model exists: a manager that outlives a model it was not told of
  // leaves it alone.
  static bool IsLive(const Daz_BlazeModel* model);

  // The exchange of water and heat from sphere b to sphere a, with ignition of a.
  static void NeighbourExchange(HEATSPHEREPARAMS* a, HEATSPHEREPARAMS* b, float dt);

 private:
  void SphereStep(HEATSPHEREPARAMS& sphere, float dt, ROOMPARAMS& room);
  int OptimizeModel(const std::vector<unsigned>& deletions);
  int RelinkNeighbors();
  int AssignObjectDataVertices();
  void RecalculateBoundingSphere();
  D3DXVECTOR3 WorldPosition(const HEATSPHEREPARAMS& sphere) const;

  FDM_Visual _visual;
  HEATSPHEREPARAMS* _spheres = nullptr;
  HEATSPHEREPARAMS** _onFire = nullptr;
  Daz_BlazeRegistry* _manager = nullptr;
  Core::ParticleManager* _particleManager = nullptr;
  PARAMS _params;
};

// The layout of trigger 0's block: a position, then radius, amount and dt.
struct FDM_ADDWATER {
  D3DXVECTOR3 position;
  float radius;
  float amount;
  float dt;
};
static_assert(sizeof(FDM_ADDWATER) == 24, "add-water block: a vector and three floats");
