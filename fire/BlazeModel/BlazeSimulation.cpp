// The time step of a model's spheres against their room, and the exchange of water and heat
// between neighbouring spheres and between two models.
#include <algorithm>
#include <cmath>

#include "Daz_BlazeModel.h"

namespace {

// Two spheres overlap strictly.
bool Overlap(const D3DXVECTOR3& c1, float r1, const D3DXVECTOR3& c2, float r2) {
  // Squares are compared to spare the root. Two spheres of radius 0.5 at distance 1 give 1 > 1, so
  // mere contact is no overlap.
  const D3DXVECTOR3 d = c1 - c2;
  const float sum = r1 + r2;
  return sum * sum > D3DXVec3Dot(&d, &d);
}

}  // namespace

// Advances one sphere and may change its state. The room is charged only through pendingOxygen and
// pendingHeat, so each sphere of a step sees the same oxygen and room temperature whatever its
// place in the array.
void Daz_BlazeModel::SphereStep(HEATSPHEREPARAMS& sphere, float dt, ROOMPARAMS& room) {
  const SUBSTANCEPARAMS* S = sphere.substance;
  float& T = sphere.temperature;
  float& W = sphere.soak;
  float& w = sphere.soakPhase;
  float& s = sphere.suffocation;
  const float V = sphere.virtualVolume;
  if (S) {
    if (T > 0.0f && W > 0.0f) W -= S->evaporatingFactor * T * dt;
    if (W < 0.0f) {
      W = 0;
      w = 0;
    } else if (W > 0.0f) {
      // soakPhase is the water held as a share of capacity: 1.5 held with soak 2 and volume 3
      // gives 0.25. From 0.5 upward a sphere cannot catch fire.
      w = W / (S->soak * V);
    }
  }
  // The state turns neutral at once, but the sphere stays in the fire list until the one-second
  // timer runs out, so Ext_ModelUpdateVisual keeps serving it meanwhile.
  if (w > 0.5f && sphere.state == HEATSPHERE_ONFIRE) {
    sphere.extinguishTimer = 1.0f;
    sphere.state = HEATSPHERE_NEUTRAL;
  }
  if (sphere.extinguishTimer > 0.0f) {
    sphere.extinguishTimer -= dt;
    // A timer landing exactly on 0 ends the delay too, or the sphere would stay listed.
    if (sphere.extinguishTimer <= 0.0f) {
      sphere.extinguishTimer = 0;
      SphereOnFire(&sphere, 0);
    }
  }
  // NeighbourExchange only stores heat here, which keeps temperatures fixed while pairs are
  // compared; the sum takes effect in the next step.
  T += sphere.pendingHeat;
  sphere.pendingHeat = 0;
  if (!S) return;

  const float need = dt * (S->oxygenUsagePerSec * V);
  const bool enoughOxygen = need < room.oxygen;
  if (enoughOxygen) {
    if (s > 0.0f) s = std::max(0.0f, s - dt * S->suffocationFactor);
  } else {
    if (s < 1.0f) s = std::min(1.0f, s + dt * S->suffocationFactor);
    // The equality can be relied on because std::min caps s at exactly 1.
    if (sphere.state == HEATSPHERE_ONFIRE && s == 1.0f) {
      sphere.extinguishTimer = 1.0f;
      sphere.state = HEATSPHERE_NEUTRAL;
    }
  }
  if (sphere.state == HEATSPHERE_ONFIRE) {
    // (0.5 - w) * 2 is 1 when dry and 0 at half soaked. With a flame of 800, T 200, w 0.25 and s
    // 0.5, drive is 600 * 0.25 * 2 * 0.5 = 150 per second.
    const float flame = (S->flameTemperature - T) * (0.5f - w) * 2.0f;
    const float drive = flame * (1.0f - s);
    T += dt * drive;
    if (enoughOxygen) {
      room.pendingOxygen -= need;
      if (sphere.fuel > 0.0f) {
        sphere.fuel = sphere.fuel - dt * (S->fuelUsagePerSec * V) * 2.0f * (0.5f - w) * (1.0f - s);
        sphere.fuelPhase = sphere.fuel / (V * S->fuel);
      } else {
        // Fuel used up exactly burns out as well as fuel overdrawn.
        sphere.fuel = 0;
        sphere.fuelPhase = 0;
        sphere.state = HEATSPHERE_BURNEDOUT;
        sphere.extinguishTimer = 1.0f;
      }
    }
  }
  // Heat alone lights the sphere here, without a burning neighbour. If it is still listed from an
  // earlier fire, SphereOnFire cancels its pending removal.
  if (sphere.state == HEATSPHERE_NEUTRAL && S->combustionTemperature < T && s < 1.0f && S->flammable && w < 0.5f) {
    sphere.state = HEATSPHERE_ONFIRE;
    SphereOnFire(&sphere, 1);
  }
  float g = dt * (T - room.temperature);
  bool exchange = false;
  // Both resistances are multipliers: 1 passes the full heat and 0 blocks it. Differences within
  // 0.001 are ignored.
  if (g > 0.001f && T > S->minTemperature) {
    g = g * S->coolResistance;
    exchange = true;
  } else if (g < -0.001f && T < S->maxTemperature) {
    g = g * S->heatResistance;
    exchange = true;
  }
  if (exchange) {
    T -= g;
    room.pendingHeat += g * V * room.heatFactor;
  }
  if (sphere.state == HEATSPHERE_ONFIRE && room.virtualVolume > 0.0f) {
    const float flameT = T + (S->flameTemperature - T) * (1.0f - s) * 2.0f * (0.5f - w);
    const float heat = dt * (flameT - room.temperature);
    room.pendingHeat += heat * V * room.heatFactor;
  }
  if (T > S->maxTemperature) T = S->maxTemperature;
  if (T < S->minTemperature) T = S->minTemperature;
}

// All spheres step before any exchange, so the average temperature does not yet include the heat
// exchanged in this call.
void Daz_BlazeModel::Ext_ModelUpdate(float dt, ROOMPARAMS* room) {
  if (!room || _params.spheres == 0) return;
  _params.averageTemperature = 0;
  const float share = 1.0f / static_cast<float>(_params.spheres);
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    SphereStep(_spheres[i], dt, *room);
    _params.averageTemperature += share * _spheres[i].temperature;
  }
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    HEATSPHEREPARAMS& b = _spheres[i];
    for (uint32_t n = 0; n < b.neighbourCount; ++n)
      if (b.neighbours && b.neighbours[n]) NeighbourExchange(b.neighbours[n], &b, dt);
  }
  Ext_ModelUpdateVisual(dt);
}

void Daz_BlazeModel::NeighbourExchange(HEATSPHEREPARAMS* a, HEATSPHEREPARAMS* b, float dt) {
  const SUBSTANCEPARAMS* SA = a->substance;
  const SUBSTANCEPARAMS* SB = b->substance;
  if (!SA || !SB) return;
  const float c = std::min(SA->soakConduction, SB->soakConduction);
  // The less conductive substance caps the flow: soaks of 3 and 1 with a cap of 0.5 and dt 0.1
  // move 0.05. One sphere gains what the other loses.
  const float q = std::min(std::fabs(a->soak - b->soak), c);
  if (q > 0.0f) {
    HEATSPHEREPARAMS* wetter = a->soak > b->soak ? a : b;
    HEATSPHEREPARAMS* drier = wetter == a ? b : a;
    wetter->soak -= q * dt;
    drier->soak += q * dt;
  }
  float effective = a->temperature;
  // Only the flame of a is counted, not that of b, so a pair has to be run in both directions to
  // treat two burning spheres alike.
  if (a->state == HEATSPHERE_ONFIRE)
    effective = a->temperature + (1.0f - a->suffocation) * (SA->flameTemperature - a->temperature) *
                                     ((0.5f - a->soakPhase) * 2.0f);
  const float l = b->temperature - effective;
  float m = dt * l;
  if (std::fabs(m) < 0.001f) return;
  const float o = a->radius + b->radius;
  // The temperature gap needed grows with the radii: two radii of 0.5 and a threshold of 10 need a
  // gap above 10.
  if (l < 0.0f && -l > o * SA->coolingThreshold) {
    m = m * std::min(SA->coolResistance, SB->heatResistance);
    // Heat that would take a past its limit is dropped for both spheres rather than clamped, so
    // none appears or vanishes.
    if (a->temperature + m > SA->minTemperature) {
      a->pendingHeat += m;
      b->pendingHeat -= m;
    }
  } else if (l > 0.0f && l > o * SA->heatingThreshold) {
    m = m * std::min(SA->heatResistance, SB->coolResistance);
    if (a->temperature + m < SA->maxTemperature) {
      a->pendingHeat += m;
      b->pendingHeat -= m;
    }
  }
  if (b->state == HEATSPHERE_ONFIRE && a->state == HEATSPHERE_NEUTRAL && SA->flammable &&
      SA->ignitionTemperature < a->temperature && a->soakPhase < 0.5f) {
    a->state = HEATSPHERE_ONFIRE;
    // In a call from Ext_ModelInteract, a may belong to another model, and it must enter that
    // model's own fire list.
    if (a->model) a->model->SphereOnFire(a, 1);
  }
}

void Daz_BlazeModel::Ext_ModelInteract(Daz_BlazeModel* other, float dt) {
  if (!other) return;
  D3DXVECTOR3 mine, theirs;
  D3DXVec3TransformCoord(&mine, &_params.virtualSphereCentre, &_params.matrix);
  D3DXVec3TransformCoord(&theirs, &other->_params.virtualSphereCentre, &other->_params.matrix);
  const float otherBound = other->_params.virtualSphereRadius;
  // The bounds of whole models are compared first, because the loops below can cost the product of
  // both sphere counts.
  if (!Overlap(mine, _params.virtualSphereRadius, theirs, otherBound)) return;
  const float r1 = _params.sphereRadius, r2 = other->_params.sphereRadius;
  for (uint32_t i = 0; i < _params.spheres; ++i) {
    HEATSPHEREPARAMS* a = &_spheres[i];
    const D3DXVECTOR3 pa = WorldPosition(*a);
    if (!Overlap(pa, r1, theirs, otherBound)) continue;
    for (uint32_t j = 0; j < other->_params.spheres; ++j) {
      HEATSPHEREPARAMS* b = &other->_spheres[j];
      if (!Overlap(pa, r1, other->WorldPosition(*b), r2)) continue;
      NeighbourExchange(b, a, dt);
      NeighbourExchange(a, b, dt);
    }
  }
}

void Daz_BlazeModel::Ext_ModelUpdateVisual(float dt) {
  for (uint32_t n = 0; n < _params.spheresOnFire; ++n) {
    HEATSPHEREPARAMS* sphere = _onFire[n];
    sphere->flamesTimer -= dt;
    if (sphere->flamesTimer < 0.0f) _visual.EmitFlames(sphere);
    sphere->localSmokeTimer -= dt;
    if (sphere->localSmokeTimer < 0.0f) _visual.EmitLocalSmoke(sphere);
    if (sphere->smokeEnabled) {
      sphere->smokeTimer -= dt;
      if (sphere->smokeTimer < 0.0f) _visual.EmitSmoke(sphere, _params.matrix);
    }
  }
}
