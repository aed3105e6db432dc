/*
 * Turns the volume of a collision object into a grid of equal spheres that carry fuel, water, heat
 * and a fire state, and ties them to a mesh. Ext_ModelCreate has to fill the model first; state,
 * paint, touch, water and ray calls then reach spheres by index or position. The fire list and the
 * neighbour links point into the sphere array, so replacing that array means rebuilding both from
 * states and grid keys. Structural edits wait in a queue until Ext_ModelChangesApply runs them,
 * relinks the spheres and reassigns the vertices. Ext_ModelUpdateObjectData paints the outcome
 * into vertex colours.
 */
#include "Daz_BlazeModel.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <vector>

#include "CoreEngine.h"
#include "Defines/FloatToInt.h"
#include "mmsystem.h"

template class ChannelExtension<Daz_BlazeModel>;

// One callback serves all models. While it is null, a destroyed model tells no manager.
Daz_BlazeModel::AutoRemoveCallback Daz_BlazeModel::ms_pCB = nullptr;

namespace {

// An index carried in a float: truncated toward zero; -1 for anything that is no index.
int64_t FloatIndex(float value) {
  // INT32_MIN is taken as the mark of a failed conversion. Truncation lets -0.5 through as index
  // 0, while -1.5 becomes -1 and is refused by the callers.
  int32_t index = CoreFramework::FloatToInt(value);
  return index == INT32_MIN ? -1 : index;
}

// 255 x phase as a colour byte: clamped first, so a negative fuel phase gives 0.
uint32_t PhaseByte(float phase) {
  // Written as a negated comparison so that a NaN phase gives 0 too.
  if (!(phase > 0.0f)) return 0;
  if (phase >= 1.0f) return 255;
  return CoreFramework::FloatToByte(255.0f * phase);
}

// A static inside a function is built on first use, so a model constructed during static
// initialisation still finds the set ready.
std::set<const Daz_BlazeModel*>& LiveModels() {
  static std::set<const Daz_BlazeModel*> models;
  return models;
}

// Exact float comparison works because keys are whole grid indices that are copied and never
// recomputed.
bool SameKey(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

Daz_BlazeModel::Daz_BlazeModel() {
  CE_SetSelf(this);
  SetChannelName("Kiln_FireDataModel");
  LiveModels().insert(this);
}

// The pointer is only looked up, never followed, so it may belong to a model already destroyed. A
// new model at the same address counts as live.
bool Daz_BlazeModel::IsLive(const Daz_BlazeModel* model) { return LiveModels().count(model) != 0; }

// The model leaves the live set and drops its spheres before the callback runs, so the callback
// meets a model that IsLive denies and whose counts are 0. It must not keep the pointer, which
// dies right after.
Daz_BlazeModel::~Daz_BlazeModel() {
  LiveModels().erase(this);
  delete[] _spheres;
  delete[] _onFire;
  _spheres = nullptr;
  _onFire = nullptr;
  _params.spheres = 0;
  _params.spheresOnFire = 0;
  if (ms_pCB && _manager) ms_pCB(this, _manager);
  if (Core::ParticleManager* particles = Core::CoreEngine::Instance().particleManager)
    particles->FireDataModels()->UnregisterFDM(this);
}

// Calling the channel does nothing; the model is driven through its Ext_ methods and triggers.
void Daz_BlazeModel::CallChannel() {}

bool Daz_BlazeModel::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool Daz_BlazeModel::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

void Daz_BlazeModel::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::DeviceUse, list);
  AddChannelGuidDepend(HostTypes::ObjectData, list);
  AddChannelGuidDepend(HostTypes::CollisionObject, list);
}

// The trigger decides what data must point to. Trigger 0 reads an FDM_ADDWATER; the others write:
// 1 and 2 a buffer pointer, 3 one matrix, 4 kRecentMatrices matrices in a row, 5 a float. The size
// is not checked, so the caller has to provide enough room. Unknown triggers are ignored.
void Daz_BlazeModel::CE_ExecuteTrigger(unsigned trigger, void* data) {
  if (!data) return;
  switch (trigger) {
    case 0: {
      const FDM_ADDWATER* water = static_cast<const FDM_ADDWATER*>(data);
      Ext_AddWater(water->position, water->radius, water->amount, water->dt);
      break;
    }
    case 1:
      *static_cast<Core::SimpleParticlesBuffer**>(data) = _visual.AtVisualFlames();
      break;
    case 2:
      *static_cast<Core::SimpleParticlesBuffer**>(data) = _visual.AtVisualLocalSmoke();
      break;
    case 3:
      std::memcpy(data, &_params.matrix, sizeof(D3DXMATRIX));
      break;
    case 4:
      std::memcpy(data, _visual.AtRecentMatrices(), sizeof(D3DXMATRIX) * FDM_Visual::kRecentMatrices);
      break;
    case 5:
      *static_cast<float*>(data) = _visual.GetRecentMatricesTimer();
      break;
    default:
      break;
  }
}

D3DXVECTOR3 Daz_BlazeModel::WorldPosition(const HEATSPHEREPARAMS& sphere) const {
  D3DXVECTOR3 world;
  D3DXVec3TransformCoord(&world, &sphere.position, &_params.matrix);
  return world;
}

// Builds the spheres in two scans of one grid: the first tests and numbers the cells, the second
// fills the array. Returns 0 on success, 3 for a refused argument, 1 when no cell meets the
// collision object and -1 when the grid or memory fails. After the argument checks the matrix and
// the change lists are already replaced, even if a later step fails.
int Daz_BlazeModel::Ext_ModelCreate(Daz_DX8_CollisionObject* collisionObject, const D3DXMATRIX& matrix,
                                    Daz_DX8_ObjectDataChannel* objectData, float sphereRadius, float secondSize,
                                    unsigned substanceId, SUBSTANCEPARAMS* substance,
                                    const D3DXVECTOR3& correctionOffset, int smartFit, float virtualVolume) {
  IDirect3DDevice9* device = Core::CoreEngine::GetDevice();
  // A missing device is logged but does not stop the creation; only the world transform is
  // skipped.
  if (!device) {
    AssertBufBegin("Daz_BlazeModel::Ext_ModelCreate");
    ERRLOG(AssertBufAppend("%s", "Core::CoreEngine::GetDevice()"));
  }
  // The first failed check names the refusal. The null test of the collision object has to precede
  // IsInitialised, and the negated radius test refuses NaN as well as 0.
  const char* refusal = nullptr;
  if (substanceId >= kSubstances)
    refusal = "FDM::Ext_ModelCreate().InvalidSubstance";
  else if (!substance)
    refusal = "FDM::Ext_ModelCreate().NoSubstanceParams";
  else if (!objectData)
    refusal = "FDM::Ext_ModelCreate().NoObjectData";
  else if (!collisionObject)
    refusal = "FDM::Ext_ModelCreate().NoColObject";
  else if (!collisionObject->IsInitialised())
    refusal = "FDM::Ext_ModelCreate().ColObjectNotInitialized";
  else if (!(sphereRadius > 0.0f))
    refusal = "FDM::Ext_ModelCreate().InvalidSphereRadius";
  if (refusal) {
    ERRLOG(refusal);
    return 3;
  }

  const DWORD start = timeGetTime();
  _params.creationTime = 0;
  _params.virtualVolume = 0;
  // Queued changes name spheres by index, and those indices would mean other spheres in the new
  // grid.
  _params.changesToApply.clear();
  _params.appliedChanges.clear();
  _params.matrix = matrix;
  if (device) device->SetTransform(D3DTS_WORLD, &matrix);

  const D3DXVECTOR3 boxMin = collisionObject->GetBoundingBoxMin();
  const D3DXVECTOR3 boxMax = collisionObject->GetBoundingBoxMax();
  const float r = sphereRadius;
  const float inverseDiameter = 1.0f / (2.0f * r);
  const float inverseRadius = 1.0f / r;
  const float size[3] = {boxMax.x - boxMin.x, boxMax.y - boxMin.y, boxMax.z - boxMin.z};
  float fit[3] = {0, 0, 0};
  int64_t cells[3];
  for (int axis = 0; axis < 3; ++axis) {
    // Smart fit shifts the grid so that it sits evenly in the box. For size 5 and radius 1, two
    // whole diameters cover 4, fit is (4 - 5) / 2 = -0.5, and the centres start 0.5 inside the
    // box: 0.5, 2.5 and 4.5.
    if (smartFit) fit[axis] = (2.0f * std::trunc(size[axis] * inverseDiameter) * r - size[axis]) * 0.5f;
    // Size 2 with radius 0.5 gives 4 + 3 = 7 cells. Centres lie a diameter apart, so the grid
    // reaches past the far side of the box, and SphereTest discards the surplus. The limit is
    // checked as a float, before the conversion could overflow.
    const float n = size[axis] * inverseRadius + 3.0f;
    // A grid the host cannot hold (or no number at all) is out of memory.
    if (!std::isfinite(n) || n >= static_cast<float>(kMaxGridCells) + 1.0f) return -1;
    cells[axis] = CoreFramework::FloatToInt(n);
    // An inverted box has a negative size and ends here: size -1 with radius 1 gives 2 cells.
    if (cells[axis] < 3) return -1;
  }
  const int64_t nx = cells[0], ny = cells[1], nz = cells[2];
  // Three axes that each pass the limit can still exceed it together, so the product is checked on
  // its own, in 64 bits.
  const uint64_t total = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny) * static_cast<uint64_t>(nz);
  if (total > kMaxGridCells) return -1;

  std::vector<int32_t> occupied, number;
  try {
    occupied.assign(total, 0);
    number.assign(total, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // x runs fastest, then y, then z: with nx and ny of 7, cell (1, 2, 3) is 1 + 14 + 147 = 162.
  auto flat = [nx, ny](int64_t i, int64_t j, int64_t k) { return i + nx * j + nx * ny * k; };
  // Cell 1 lies on the minimum corner of the box, moved by the correction and the fit. Steps of 2r
  // make adjacent spheres touch.
  auto centre = [&](int64_t i, int64_t j, int64_t k) {
    return D3DXVECTOR3(boxMin.x + correctionOffset.x - fit[0] + 2.0f * r * static_cast<float>(i - 1),
                       boxMin.y + correctionOffset.y - fit[1] + 2.0f * r * static_cast<float>(j - 1),
                       boxMin.z + correctionOffset.z - fit[2] + 2.0f * r * static_cast<float>(k - 1));
  };
  uint32_t count = 0;
  for (int64_t k = 1; k < nz; ++k)
    for (int64_t j = 1; j < ny; ++j)
      for (int64_t i = 1; i < nx; ++i) {
        D3DXVECTOR3 c = centre(i, j, k), world;
        // The test is made in world space, but the sphere keeps its untransformed centre, which
        // WorldPosition transforms when needed. The radius is not scaled by the matrix.
        D3DXVec3TransformCoord(&world, &c, &matrix);
        if (collisionObject->SphereTest(world, r)) {
          occupied[flat(i, j, k)] = 1;
          // The number is the sphere's future place in the array. The second scan has to visit the
          // cells in this same order, or neighbour links would name the wrong spheres.
          number[flat(i, j, k)] = static_cast<int32_t>(count++);
        }
      }
  if (count == 0) return 1;

  // The new arrays first: a failure leaves the previous spheres whole, on their object.
  HEATSPHEREPARAMS* spheres = new (std::nothrow) HEATSPHEREPARAMS[count];
  HEATSPHEREPARAMS** onFire = new (std::nothrow) HEATSPHEREPARAMS*[count];
  if (!spheres || !onFire) {
    delete[] spheres;
    delete[] onFire;
    return -1;
  }
  delete[] _spheres;
  delete[] _onFire;
  _spheres = spheres;
  _onFire = onFire;
  _params.spheresOnFire = 0;
  _params.objectData = objectData;
  _params.virtualVolume = virtualVolume;
  // Each sphere gets an equal part of the whole volume: 8 over 16 spheres is 0.5 each, and fuel is
  // derived from that part.
  const float share = virtualVolume / static_cast<float>(count);
  _params.sphereRadius = r;
  _params.secondSize = secondSize;
  _params.spheres = count;

  // Only cells that share a face are linked; diagonal cells are not.
  const int64_t steps[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  uint32_t s = 0;
  for (int64_t k = 1; k < nz; ++k)
    for (int64_t j = 1; j < ny; ++j)
      for (int64_t i = 1; i < nx; ++i) {
        if (!occupied[flat(i, j, k)]) continue;
        HEATSPHEREPARAMS& sphere = spheres[s++];
        sphere.position = centre(i, j, k);
        sphere.radius = r;
        sphere.virtualVolume = share;
        sphere.substanceId = substanceId;
        sphere.substance = substance;
        sphere.model = this;
        sphere.fuel = share * substance->fuel;
        // The grid position identifies a sphere for good, while its index and address change when
        // others are deleted. RelinkNeighbors depends on it.
        sphere.gridKey = D3DXVECTOR3(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
        sphere.flamesSpreadScale = _visual.AtVisualFlamesParams()->defaultPositionSpreadScale;
        sphere.localSmokeSpreadScale = _visual.AtVisualLocalSmokeParams()->defaultPositionSpreadScale;
        sphere.smokeSpreadScale = _visual.AtVisualSmokeParams()->defaultPositionSpreadScale;
        HEATSPHEREPARAMS* found[6];
        uint32_t neighbours = 0;
        // Some of these addresses belong to spheres not filled in yet. That is enough for a link,
        // but their grid keys have to wait for the loop after the scan.
        for (const auto& step : steps) {
          int64_t a = i + step[0], b = j + step[1], c = k + step[2];
          if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
          if (occupied[flat(a, b, c)]) found[neighbours++] = &spheres[number[flat(a, b, c)]];
        }
        if (neighbours) {
          sphere.neighbours = new (std::nothrow) HEATSPHEREPARAMS*[neighbours];
          sphere.neighbourKeys = new (std::nothrow) D3DXVECTOR3[neighbours];
          // A sphere short of memory for its links stays in the model without neighbours, and the
          // creation goes on.
          if (!sphere.neighbours || !sphere.neighbourKeys) {
            sphere.FreeNeighbours();
            continue;
          }
          std::copy(found, found + neighbours, sphere.neighbours);
          sphere.neighbourCount = neighbours;
        }
      }
  for (uint32_t i = 0; i < count; ++i) {
    spheres[i].index = i;
    for (uint32_t n = 0; n < spheres[i].neighbourCount; ++n)
      spheres[i].neighbourKeys[n] = spheres[i].neighbours[n]->gridKey;
  }
  RecalculateBoundingSphere();
  AssignObjectDataVertices();
  // Unsigned subtraction stays right when the millisecond clock wraps; the result is in seconds.
  _params.creationTime = static_cast<float>(timeGetTime() - start) * 0.001f;
  return 0;
}

// Finds a sphere around the whole model in untransformed space, which Ext_ModelInteract uses to
// reject distant models. The centre is the mean of the positions, so the bound holds but need not
// be the smallest: centres at 0 and 4 with radius 1 give centre 2 and radius 3.
void Daz_BlazeModel::RecalculateBoundingSphere() {
  const uint32_t n = _params.spheres;
  if (n == 0) {
    _params.virtualSphereCentre = D3DXVECTOR3(0, 0, 0);
    _params.virtualSphereRadius = 0;
    return;
  }
  if (n == 1) {
    _params.virtualSphereCentre = _spheres[0].position;
    _params.virtualSphereRadius = _spheres[0].radius;
    return;
  }
  D3DXVECTOR3 sum(0, 0, 0);
  for (uint32_t i = 0; i < n; ++i) sum += _spheres[i].position;
  D3DXVECTOR3 centre = sum / static_cast<float>(n);
  float radius = 0;
  for (uint32_t i = 0; i < n; ++i) {
    D3DXVECTOR3 d = _spheres[i].position - centre;
    radius = std::max(radius, D3DXVec3Length(&d) + _spheres[i].radius);
  }
  _params.virtualSphereCentre = centre;
  _params.virtualSphereRadius = radius;
}

// Keeps the list of spheres with fire effects; the caller sets the state itself. Adding a listed
// sphere makes no duplicate but clears its extinguish timer, so a relit sphere is not removed by
// the old countdown. The length never passes the sphere count, which is the size of the array.
void Daz_BlazeModel::SphereOnFire(HEATSPHEREPARAMS* sphere, int add) {
  if (!sphere || !_onFire) return;
  uint32_t& length = _params.spheresOnFire;
  HEATSPHEREPARAMS** end = _onFire + length;
  HEATSPHEREPARAMS** at = std::find(_onFire, end, sphere);
  if (add) {
    if (at != end)
      sphere->extinguishTimer = 0;
    else if (length < _params.spheres)
      _onFire[length++] = sphere;
  } else if (at != end) {
    // Moving the tail one place left keeps the order of the list; copying forward is correct
    // because the target lies before the source.
    std::copy(at + 1, end, at);
    --length;
  }
}

// Both pointers are stored or neither. Without this call the destructor has no manager to report
// to.
int Daz_BlazeModel::SetManagerPointers(Daz_BlazeRegistry* manager, Core::ParticleManager* particleManager) {
  if (!manager || !particleManager) return 3;
  _manager = manager;
  _particleManager = particleManager;
  return 0;
}

void Daz_BlazeModel::Ext_ModelSetMatrix(const D3DXMATRIX& matrix, float dt) {
  _params.matrix = matrix;
  _visual.SetMatrix(matrix, dt);
}

void Daz_BlazeModel::Ext_SphereTouchWithTemperature(unsigned index, float temperature, int touchWithFire,
                                                    float factor) {
  if (index >= _params.spheres) return;
  HEATSPHEREPARAMS& sphere = _spheres[index];
  const SUBSTANCEPARAMS* s = sphere.substance;
  if (!s) return;
  // The change acts at once instead of waiting as pending heat. A touch at 500 on a sphere at 100
  // with factor 0.1 and heat resistance 0.5 adds 40 * 0.5 = 20.
  float d = (temperature - sphere.temperature) * factor;
  if (std::fabs(d) < 0.0001f) return;
  d = temperature < sphere.temperature ? d * s->coolResistance : d * s->heatResistance;
  sphere.temperature += d;
  // Contact with fire lights at the ignition temperature, mere heat at the combustion temperature.
  const float threshold = touchWithFire ? s->ignitionTemperature : s->combustionTemperature;
  if (s->flammable && sphere.soakPhase < 0.5f && sphere.temperature > threshold &&
      sphere.state == HEATSPHERE_NEUTRAL) {
    sphere.state = HEATSPHERE_ONFIRE;
    SphereOnFire(&sphere, 1);
  }
}

void Daz_BlazeModel::Ext_SpherePaintWithSubstance(unsigned index, unsigned substanceId, SUBSTANCEPARAMS* substance) {
  if (!substance || index >= _params.spheres) return;
  HEATSPHEREPARAMS& sphere = _spheres[index];
  sphere.substanceId = substanceId;
  sphere.substance = substance;
  // The remaining share of fuel is carried over to the new substance: phase 0.25, fuel 8 and
  // volume 2 give 4.
  sphere.fuel = substance->fuel * sphere.fuelPhase * sphere.virtualVolume;
}

// A null pointer leaves its property as it was. The state is handled first, so a request for fire
// is judged by the old soak, not by the one passed in the same call.
void Daz_BlazeModel::Ext_SphereSetState(unsigned index, const eHEATSPHERESTATE* state, const float* fuelPercentage,
                                        const float* temperature, const float* soakPercentage) {
  if (_params.spheres == 0 || index >= _params.spheres) return;
  HEATSPHEREPARAMS& sphere = _spheres[index];
  const SUBSTANCEPARAMS* s = sphere.substance;
  if (state) {
    const eHEATSPHERESTATE before = sphere.state;
    if (*state != HEATSPHERE_ONFIRE)
      sphere.state = *state;
    else if (s && s->flammable && sphere.soakPhase < 0.5f)
      sphere.state = HEATSPHERE_ONFIRE;
    // Going onto the list is immediate, but leaving it is left to the timer, which SphereStep
    // counts down before it removes the sphere.
    if (sphere.state != before) {
      if (sphere.state == HEATSPHERE_ONFIRE)
        SphereOnFire(&sphere, 1);
      else
        sphere.extinguishTimer = 1.0f;
    }
  }
  if (fuelPercentage && s) {
    // Percentages become shares: 50 with fuel 4 and volume 2 stores 4 units and phase 0.5. Amount
    // and phase are set together so that they agree.
    sphere.fuel = *fuelPercentage * 0.01f * s->fuel * sphere.virtualVolume;
    sphere.fuelPhase = *fuelPercentage * 0.01f;
  }
  if (temperature) {
    sphere.temperature = *temperature;
    // Heat left over from earlier exchanges would otherwise shift the new temperature in the next
    // step.
    sphere.pendingHeat = 0;
  }
  if (soakPercentage && s) {
    sphere.soak = *soakPercentage * 0.01f * s->soak * sphere.virtualVolume;
    sphere.soakPhase = *soakPercentage * 0.01f;
  }
}

void Daz_BlazeModel::Ext_ModelSetState(const eHEATSPHERESTATE* state, const float* fuelPercentage,
                                       const float* temperature, const float* soakPercentage) {
  for (unsigned i = 0; i < _params.spheres; ++i) Ext_SphereSetState(i, state, fuelPercentage, temperature, soakPercentage);
}

// Shares water evenly among the spheres within reach of a world position. The point is moved into
// the model's space, so a matrix without an inverse ends the call. soakPhase is not touched here;
// SphereStep derives it from the new soak.
void Daz_BlazeModel::Ext_AddWater(const D3DXVECTOR3& position, float radius, float amount, float dt) {
  if (!(amount > 0.0f) || !(dt > 0.0f)) return;
  D3DXMATRIX inverse;
  if (!D3DXMatrixInverse(&inverse, nullptr, &_params.matrix)) return;
  D3DXVECTOR3 local;
  D3DXVec3TransformCoord(&local, &position, &inverse);
  std::vector<HEATSPHEREPARAMS*> reached;
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    D3DXVECTOR3 d = _spheres[i].position - local;
    if (D3DXVec3Length(&d) < _spheres[i].radius + radius) reached.push_back(&_spheres[i]);
  }
  if (reached.empty()) return;
  const float share = amount / static_cast<float>(reached.size());
  for (HEATSPHEREPARAMS* sphere : reached) {
    const SUBSTANCEPARAMS* s = sphere->substance;
    if (!s) continue;
    // With amount 10 over 4 spheres, dt 0.1 and soaking factor 2, a sphere is offered 0.25 but
    // takes 0.2. What it cannot take is not passed on to the others.
    sphere->soak += std::min(share * dt, dt * s->soakingFactor);
    sphere->soak = std::min(sphere->soak, s->soak * sphere->virtualVolume);
  }
}

// Finds the sphere the ray enters first and stores its index, or -1 for a miss. With no spheres
// hitIndex is not written, so the caller should set it beforehand.
void Daz_BlazeModel::Ext_ModelRayTest(D3DXVECTOR3& start, D3DXVECTOR3& direction, float length, int& hitIndex) {
  if (_params.spheres == 0) return;
  const D3DXVECTOR3 d = direction * length;
  const float L = D3DXVec3Length(&d);
  D3DXVECTOR3 u;
  D3DXVec3Normalize(&u, &d);
  const float r = _params.sphereRadius;
  float best = 999999.875f;
  int found = -1;
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    const D3DXVECTOR3 m = WorldPosition(_spheres[i]) - start;
    const float b = D3DXVec3Dot(&m, &u);
    // b is how far along the ray the centre lies. Spheres centred at or behind the start, or more
    // than a radius past the end, are out.
    if (b <= 0.0f || b - L > r) continue;
    const float mm = D3DXVec3Dot(&m, &m);
    float t;
    // A start inside the sphere counts as a hit at distance 0.
    if (r * r > mm) {
      t = 0;
    } else {
      // Half the chord, squared. For a centre 5 ahead and 0.6 aside with radius 1, g is 1 - 0.36 =
      // 0.64, so the ray enters at 5 - 0.8 = 4.2.
      const float g = r * r - (mm - b * b);
      if (g < 0.0f) continue;
      t = b - std::sqrt(g);
      if (t > L) continue;
    }
    if (t < best) {
      best = t;
      found = static_cast<int>(i);
    }
  }
  hitIndex = found;
}

int Daz_BlazeModel::Ext_ModelUpdateObjectData() {
  Daz_DX8_ObjectDataChannel* objectData = _params.objectData;
  if (!objectData) return -1;
  if (_params.spheres == 0) return -2;
  bool any = false;
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    const HEATSPHEREPARAMS& sphere = _spheres[i];
    if (sphere.vertexCount == 0) continue;
    any = true;
    // Red shows the fuel left, green the fuel burned and blue the water, with full alpha. A dry
    // sphere with all its fuel gives 0xFFFF0000.
    const DWORD colour = 0xFF000000u | (PhaseByte(sphere.fuelPhase) << 16) | (PhaseByte(1.0f - sphere.fuelPhase) << 8) |
                         PhaseByte(sphere.soakPhase);
    for (uint32_t v = 0; v < sphere.vertexCount; ++v)
      objectData->SetVertexColor(colour, static_cast<int>(sphere.vertexIndices[v]));
  }
  // The mesh is updated once after all the colours are set, and not at all if no sphere owns a
  // vertex.
  if (any) {
    objectData->UpdateData();
    objectData->StreamVertexData();
  }
  return 0;
}

// Runs the queue in order, but only collects deletions, so that indices keep their meaning for the
// entries that follow. Spheres are then removed, links rebuilt and vertices reassigned, in that
// order: each step reads the array left by the one before.
void Daz_BlazeModel::Ext_ModelChangesApply(int clearQueue) {
  std::vector<unsigned> deletions;
  bool applied = false;
  const int64_t count = _params.spheres;
  for (const FDMCHANGE& change : _params.changesToApply) {
    const int64_t index = FloatIndex(change.index);
    if (index < 0 || index >= count) continue;
    HEATSPHEREPARAMS& sphere = _spheres[index];
    switch (change.type) {
      case FDMCHANGE_DELETE:
        // Duplicates have to go, because OptimizeModel sizes the new array from the number of
        // deletions.
        if (std::find(deletions.begin(), deletions.end(), static_cast<unsigned>(index)) == deletions.end())
          deletions.push_back(static_cast<unsigned>(index));
        break;
      case FDMCHANGE_MOVE:
        sphere.position += change.vector;
        break;
      case FDMCHANGE_LINK: {
        const int64_t other = FloatIndex(change.value);
        if (other < 0 || other >= count) continue;
        if (other == index) break;
        // Adds a link in one direction, so it is called twice. The longer arrays are complete
        // before the old ones are freed, so a failed allocation leaves the existing links in
        // place.
        auto link = [](HEATSPHEREPARAMS& from, HEATSPHEREPARAMS& to) {
          for (uint32_t n = 0; n < from.neighbourCount; ++n)
            if (from.neighbours && from.neighbours[n] == &to) return;
          const uint32_t grown = from.neighbourCount + 1;
          HEATSPHEREPARAMS** neighbours = new (std::nothrow) HEATSPHEREPARAMS*[grown];
          D3DXVECTOR3* keys = new (std::nothrow) D3DXVECTOR3[grown];
          if (!neighbours || !keys) {
            delete[] neighbours;
            delete[] keys;
            return;
          }
          for (uint32_t n = 0; n < from.neighbourCount; ++n) {
            neighbours[n] = from.neighbours ? from.neighbours[n] : nullptr;
            keys[n] = from.neighbourKeys[n];
          }
          neighbours[grown - 1] = &to;
          keys[grown - 1] = to.gridKey;
          from.FreeNeighbours();
          from.neighbours = neighbours;
          from.neighbourKeys = keys;
          from.neighbourCount = grown;
        };
        link(sphere, _spheres[other]);
        link(_spheres[other], sphere);
        break;
      }
      case FDMCHANGE_RADIUS:
        sphere.radius = change.value;
        break;
      case FDMCHANGE_FLAMESSCALE:
        sphere.flamesSpreadScale = change.vector;
        break;
      case FDMCHANGE_LOCALSMOKESCALE:
        sphere.localSmokeSpreadScale = change.vector;
        break;
      case FDMCHANGE_SMOKESCALE:
        sphere.smokeSpreadScale = change.vector;
        break;
      case FDMCHANGE_SMOKEENABLED:
        sphere.smokeEnabled = CoreFramework::FloatToInt(change.value);
        break;
      default:
        continue;
    }
    applied = true;
  }
  // Deleting all spheres is refused by OptimizeModel, and the model then keeps them.
  if (!deletions.empty()) OptimizeModel(deletions);
  RelinkNeighbors();
  AssignObjectDataVertices();
  // The bounding sphere must keep bounding moved and resized spheres.
  if (applied) RecalculateBoundingSphere();
  // The whole queue is recorded, including entries skipped for a bad index. If the queue is kept,
  // the next call runs it again, so a move adds its vector once more.
  _params.appliedChanges.insert(_params.appliedChanges.end(), _params.changesToApply.begin(),
                                _params.changesToApply.end());
  if (clearQueue) _params.changesToApply.clear();
}

// Copies the surviving spheres into new arrays and swaps them in only when complete, so a failure
// leaves the model as it was. The indices have to be unique and in range. Neighbour pointers are
// null afterwards, and RelinkNeighbors must run before the links are used.
int Daz_BlazeModel::OptimizeModel(const std::vector<unsigned>& deletions) {
  if (deletions.empty()) return -1;
  if (deletions.size() >= _params.spheres) return -3;
  const uint32_t kept = _params.spheres - static_cast<uint32_t>(deletions.size());
  HEATSPHEREPARAMS* spheres = new (std::nothrow) HEATSPHEREPARAMS[kept];
  HEATSPHEREPARAMS** onFire = new (std::nothrow) HEATSPHEREPARAMS*[kept];
  if (!spheres || !onFire) {
    delete[] spheres;
    delete[] onFire;
    return -4;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    if (std::find(deletions.begin(), deletions.end(), i) != deletions.end()) continue;
    HEATSPHEREPARAMS& copy = spheres[n++];
    // The assignment has to give the copy arrays of its own, since the next lines free them while
    // the old sphere still holds its own.
    copy = _spheres[i];
    // Only the keys survive: the pointers named the old array.
    delete[] copy.neighbours;
    copy.neighbours = nullptr;
    copy.FreeVertices();
    // Links without their keys could not be rebuilt, so a failed key copy abandons the whole
    // removal.
    if (_spheres[i].neighbourCount && !copy.neighbourKeys) {
      delete[] spheres;
      delete[] onFire;
      return -4;
    }
  }
  delete[] _spheres;
  delete[] _onFire;
  _spheres = spheres;
  _onFire = onFire;
  _params.spheres = kept;
  // The list is refilled from the states, after the new count and array are in place. A sphere
  // that was only waiting out its extinguish delay is no longer listed.
  _params.spheresOnFire = 0;
  for (uint32_t i = 0; i < kept; ++i) {
    _spheres[i].index = i;
    if (_spheres[i].state == HEATSPHERE_ONFIRE) SphereOnFire(&_spheres[i], 1);
  }
  return 0;
}

int Daz_BlazeModel::RelinkNeighbors() {
  if (_params.spheres == 0) return -1;
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    HEATSPHEREPARAMS& sphere = _spheres[i];
    std::vector<HEATSPHEREPARAMS*> found;
    // Keys of deleted spheres match nothing, so their links simply drop out. The search has to
    // finish before FreeNeighbours releases the keys.
    for (uint32_t n = 0; n < sphere.neighbourCount; ++n)
      for (uint32_t j = 0; j < _params.spheres; ++j)
        if (SameKey(_spheres[j].gridKey, sphere.neighbourKeys[n])) found.push_back(&_spheres[j]);
    sphere.FreeNeighbours();
    if (found.empty()) continue;
    const uint32_t count = static_cast<uint32_t>(found.size());
    sphere.neighbours = new (std::nothrow) HEATSPHEREPARAMS*[count];
    sphere.neighbourKeys = new (std::nothrow) D3DXVECTOR3[count];
    if (!sphere.neighbours || !sphere.neighbourKeys) {
      sphere.FreeNeighbours();
      return -4;
    }
    for (uint32_t n = 0; n < count; ++n) {
      sphere.neighbours[n] = found[n];
      sphere.neighbourKeys[n] = found[n]->gridKey;
    }
    sphere.neighbourCount = count;
  }
  return 0;
}

// Gives each mesh vertex to the sphere with the nearest centre, which Ext_ModelUpdateObjectData
// later uses for colouring. Distances are compared squared and ties go to the lower index. The
// start value of 100000000 is 10000 squared, so a vertex farther than that from all centres falls
// to sphere 0.
int Daz_BlazeModel::AssignObjectDataVertices() {
  Daz_DX8_ObjectDataChannel* objectData = _params.objectData;
  if (!objectData) return -1;
  if (_params.spheres == 0) return -2;
  const int vertices = objectData->GetVertexCount();
  if (vertices <= 0) return -4;
  std::vector<std::vector<uint32_t>> indices;
  std::vector<std::vector<D3DXVECTOR3>> positions;
  // All vertices are sorted into temporary lists first, so running out of memory here leaves the
  // former assignment untouched.
  try {
    indices.resize(_params.spheres);
    positions.resize(_params.spheres);
    for (int v = 0; v < vertices; ++v) {
      const D3DXVECTOR3 p = objectData->GetVertexPosition(static_cast<DWORD>(v));
      float best = 100000000.0f;
      uint32_t nearest = 0;
      for (uint32_t s = 0; s < _params.spheres; ++s) {
        const D3DXVECTOR3 d = _spheres[s].position - p;
        const float squared = D3DXVec3Dot(&d, &d);
        if (squared < best) {
          best = squared;
          nearest = s;
        }
      }
      indices[nearest].push_back(static_cast<uint32_t>(v));
      positions[nearest].push_back(p);
    }
  } catch (const std::bad_alloc&) {
    return -3;
  }
  for (uint32_t s = 0; s < _params.spheres; ++s) {
    HEATSPHEREPARAMS& sphere = _spheres[s];
    sphere.FreeVertices();
    const uint32_t count = static_cast<uint32_t>(indices[s].size());
    // A sphere that is nearest to no vertex stays without a list and is skipped when colours are
    // written.
    if (count == 0) continue;
    sphere.vertexIndices = new (std::nothrow) uint32_t[count];
    sphere.vertexPositions = new (std::nothrow) D3DXVECTOR3[count];
    if (!sphere.vertexIndices || !sphere.vertexPositions) {
      sphere.FreeVertices();
      return -4;
    }
    std::copy(indices[s].begin(), indices[s].end(), sphere.vertexIndices);
    std::copy(positions[s].begin(), positions[s].end(), sphere.vertexPositions);
    sphere.vertexCount = count;
  }
  return 0;
}

// The name given here is the one the constructor sets on each channel.
CHANNEL_PLUGIN_ENTRY(Daz_BlazeModel, "Kiln_FireDataModel", Daz_BlazeModel::TypeGuid(), Daz_BlazeModel::TypeGuid())
