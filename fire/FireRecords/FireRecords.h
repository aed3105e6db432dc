// The records the fire deliverables hand each other through pointers and read field by
// field: substances, heat spheres, rooms, openings and queued changes. One declaration for
// the data model, the manager and the command.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include "d3dx9math.h"

class Daz_BlazeModel;

// A sphere's burning state; stored as 32 bits.
enum eHEATSPHERESTATE : int32_t {
  HEATSPHERE_NEUTRAL = 0,
  HEATSPHERE_ONFIRE = 1,
  HEATSPHERE_BURNEDOUT = 2,
};
static_assert(sizeof(eHEATSPHERESTATE) == 4, "sphere state: 32 bits");

// One burning material. The resistances are kept as reciprocals (0 stays 0).
struct SUBSTANCEPARAMS {
  char name[128];
  float ignitionTemperature = 0;
  float combustionTemperature = 0;
  float minTemperature = 0;
  float maxTemperature = 0;
  int32_t flammable = 0;
  float temperatureSpanReciprocal = 0;
  float fuel = 0;
  float fuelUsagePerSec = 0;
  float oxygenUsagePerSec = 0;
  float heatResistance = 0;
  float coolResistance = 0;
  float heatingThreshold = 0;
  float coolingThreshold = 0;
  float flameTemperature = 0;
  float suffocationFactor = 0;
  float soak = 0;
  float soakingFactor = 0;
  float evaporatingFactor = 0;
  float soakConduction = 0;
  D3DXVECTOR3 substanceSpheresColor{0, 0, 0};
  D3DXVECTOR3 flamesColor{0, 0, 0};
  D3DXVECTOR3 flamesColorSpread{0, 0, 0};
  D3DXVECTOR3 smokeColor{0, 0, 0};
  D3DXVECTOR3 smokeColorSpread{0, 0, 0};

  SUBSTANCEPARAMS() { std::memset(name, 0, sizeof(name)); }
};

// One heat sphere. It owns its neighbour and vertex arrays: freeing it frees them, and a
// copy has arrays of its own.
struct HEATSPHEREPARAMS {
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 gridKey{-1, -1, -1};
  float radius = 0;
  float virtualVolume = 0;
  uint32_t substanceId = 0;
  SUBSTANCEPARAMS* substance = nullptr;
  uint32_t index = 0;
  Daz_BlazeModel* model = nullptr;
  eHEATSPHERESTATE state = HEATSPHERE_NEUTRAL;
  float suffocation = 0;
  float fuel = 0;
  float fuelPhase = 1;
  float temperature = 0;
  float pendingHeat = 0;
  float soak = 0;
  float soakPhase = 0;
  HEATSPHEREPARAMS** neighbours = nullptr;
  D3DXVECTOR3* neighbourKeys = nullptr;
  uint32_t neighbourCount = 0;
  uint32_t* vertexIndices = nullptr;
  D3DXVECTOR3* vertexPositions = nullptr;
  uint32_t vertexCount = 0;
  float extinguishTimer = 0;
  float flamesTimer = 0;
  D3DXVECTOR3 flamesSpreadScale{1, 1, 1};
  float localSmokeTimer = 0;
  D3DXVECTOR3 localSmokeSpreadScale{1, 1, 1};
  int32_t smokeEnabled = 0;
  float smokeTimer = 0;
  D3DXVECTOR3 smokeSpreadScale{1, 1, 1};

  HEATSPHEREPARAMS() = default;
  HEATSPHEREPARAMS(const HEATSPHEREPARAMS& other) { CopyFrom(other); }
  HEATSPHEREPARAMS& operator=(const HEATSPHEREPARAMS& other) {
    if (this != &other) {
      FreeArrays();
      CopyFrom(other);
    }
    return *this;
  }
  ~HEATSPHEREPARAMS() { FreeArrays(); }

  void FreeNeighbours() {
    delete[] neighbours;
    delete[] neighbourKeys;
    neighbours = nullptr;
    neighbourKeys = nullptr;
    neighbourCount = 0;
  }
  void FreeVertices() {
    delete[] vertexIndices;
    delete[] vertexPositions;
    vertexIndices = nullptr;
    vertexPositions = nullptr;
    vertexCount = 0;
  }
  void FreeArrays() {
    FreeNeighbours();
    FreeVertices();
  }

 private:
  template <class E>
  static E* CopyArray(const E* source, uint32_t count) {
    if (!source || count == 0) return nullptr;
    E* copy = new (std::nothrow) E[count];
    if (copy) std::memcpy(static_cast<void*>(copy), source, sizeof(E) * count);
    return copy;
  }
  void CopyFrom(const HEATSPHEREPARAMS& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof(HEATSPHEREPARAMS));
    neighbours = CopyArray(other.neighbours, other.neighbourCount);
    neighbourKeys = CopyArray(other.neighbourKeys, other.neighbourCount);
    if (!neighbours || !neighbourKeys) {
      delete[] neighbours;
      delete[] neighbourKeys;
      neighbours = nullptr;
      neighbourKeys = nullptr;
      neighbourCount = 0;
    }
    vertexIndices = CopyArray(other.vertexIndices, other.vertexCount);
    vertexPositions = CopyArray(other.vertexPositions, other.vertexCount);
    if (!vertexIndices || !vertexPositions) {
      delete[] vertexIndices;
      delete[] vertexPositions;
      vertexIndices = nullptr;
      vertexPositions = nullptr;
      vertexCount = 0;
    }
  }
};
typedef HEATSPHEREPARAMS CHeatSphere;

inline D3DXMATRIX IdentityMatrix() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// One room of the fire manager; a negative virtual volume makes it unbounded.
struct ROOMPARAMS {
  D3DXMATRIX matrix = IdentityMatrix();
  D3DXMATRIX inverseMatrix = IdentityMatrix();
  float oxygen = 0;
  float oxygenReplenishRatio = 0;
  float oxygenMax = 0;
  float pendingOxygen = 0;
  float temperature = 0;
  float pendingHeat = 0;
  float virtualVolume = 0;
  float heatFactor = 0;
};

// An opening between two rooms, named by their list positions.
struct OPENINGPARAMS {
  float oxygenExchangeRatio = 0;
  float temperatureExchangeRatio = 0;
  float openState = 0;
  uint32_t room1 = 0;
  ROOMPARAMS* room1Params = nullptr;
  uint32_t room2 = 0;
  ROOMPARAMS* room2Params = nullptr;
};

// One change to a model's spheres.
enum eFDMCHANGETYPE : int32_t {
  FDMCHANGE_DELETE = 0,
  FDMCHANGE_MOVE = 1,
  FDMCHANGE_LINK = 2,
  FDMCHANGE_RADIUS = 3,
  FDMCHANGE_FLAMESSCALE = 4,
  FDMCHANGE_LOCALSMOKESCALE = 5,
  FDMCHANGE_SMOKESCALE = 6,
  FDMCHANGE_SMOKEENABLED = 7,
};

struct FDMCHANGE {
  int32_t type = 0;
  float index = 0;
  D3DXVECTOR3 vector{0, 0, 0};
  float value = 0;
};
static_assert(sizeof(FDMCHANGE) == 24, "change: type, index, vector, value");
