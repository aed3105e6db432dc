/*
 * Holds the particle visuals of one fire model: two vertex buffers for flames and local smoke,
 * their emission settings and a short history of model matrices. The buffers are taken from a
 * resource container at construction and given back at destruction, and restoring or losing the
 * device toggles the restored flag. The three emit methods draw a sphere's next waiting time at
 * random; the smoke one also adds particles to the core engine's particle manager, placed through
 * the model's matrix.
 */
#include <cstring>

#include "CoreEngine.h"
#include "Daz_BlazeModel.h"
#include "Defines/FloatToInt.h"
#include "crt.h"

namespace {

// A uniform number in [0, 1] from the run-time's 15-bit generator.
double Uniform() { return crt::rand() / 32767.0; }

float Spread(float value, float spread) { return static_cast<float>(value + (-spread + 2.0 * spread * Uniform())); }

// Each axis takes its own draw, so the result lies anywhere in the box spanned by a and b, not
// just on the line between them. The named temporaries fix the order of the draws, which
// constructor arguments would leave open.
D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float x = static_cast<float>(a.x + (b.x - a.x) * Uniform());
  const float y = static_cast<float>(a.y + (b.y - a.y) * Uniform());
  const float z = static_cast<float>(a.z + (b.z - a.z) * Uniform());
  return D3DXVECTOR3(x, y, z);
}

}  // namespace

FDM_Visual::FDM_Visual() : _restored(false), _recentMatricesTimer(0) {
  std::memset(static_cast<void*>(&_flames), 0, sizeof(_flames));
  std::memset(static_cast<void*>(&_localSmoke), 0, sizeof(_localSmoke));
  std::memset(static_cast<void*>(&_smoke), 0, sizeof(_smoke));
  std::memset(static_cast<void*>(_recentMatrices), 0, sizeof(_recentMatrices));
  _flamesBuffer = ResourceContainer<Core::SimpleParticlesBuffer>::New();
  _localSmokeBuffer = ResourceContainer<Core::SimpleParticlesBuffer>::New();
}

FDM_Visual::~FDM_Visual() {
  ResourceContainer<Core::SimpleParticlesBuffer>::Delete(_flamesBuffer);
  ResourceContainer<Core::SimpleParticlesBuffer>::Delete(_localSmokeBuffer);
  _flamesBuffer = nullptr;
  _localSmokeBuffer = nullptr;
  _restored = false;
}

void FDM_Visual::SetMatrix(const D3DXMATRIX& matrix, float dt) {
  _recentMatricesTimer += dt;
  // The test is strict and the interval is subtracted rather than the timer cleared, so the
  // remainder counts towards the next entry. A dt of 0.06 stores one matrix and leaves 0.01.
  if (_recentMatricesTimer > kRecentMatrixInterval) {
    // The source and target ranges overlap, which needs memmove; the oldest matrix drops off the
    // end.
    std::memmove(static_cast<void*>(&_recentMatrices[1]), &_recentMatrices[0],
                 sizeof(D3DXMATRIX) * (kRecentMatrices - 1));
    _recentMatrices[0] = matrix;
    _recentMatricesTimer -= kRecentMatrixInterval;
  }
}

void FDM_Visual::UpdateIdleTime(float dt) {
  if (_flamesBuffer) _flamesBuffer->UpdateIdleTime(dt);
  if (_localSmokeBuffer) _localSmokeBuffer->UpdateIdleTime(dt);
}

void FDM_Visual::OnDeviceLost() {
  if (_flamesBuffer) _flamesBuffer->Lose();
  if (_localSmokeBuffer) _localSmokeBuffer->Lose();
  _restored = false;
}

int FDM_Visual::OnRestore() {
  IDirect3DDevice9* device = Core::CoreEngine::GetDevice();
  // A missing buffer counts as failure code 1. The flag is set only after both buffers have
  // succeeded.
  int result = _flamesBuffer ? _flamesBuffer->Restore(device) : 1;
  if (result != 0) {
    ERRLOG("FDM_Visual::OnRestore().VisualFlamesOnRestore()");
    return result;
  }
  result = _localSmokeBuffer ? _localSmokeBuffer->Restore(device) : 1;
  if (result != 0) {
    ERRLOG("FDM_Visual::OnRestore().VisualLocalSmokeOnRestore()");
    return result;
  }
  _restored = true;
  return 0;
}

void FDM_Visual::EmitFlames(HEATSPHEREPARAMS* sphere) {
  if (!sphere || !sphere->substance) return;
  sphere->flamesTimer = Spread(_flames.emissionInterval, _flames.emissionIntervalSpread);
}

void FDM_Visual::EmitLocalSmoke(HEATSPHEREPARAMS* sphere) {
  if (!sphere || !sphere->substance) return;
  sphere->localSmokeTimer = Spread(_localSmoke.emissionInterval, _localSmoke.emissionIntervalSpread);
}

void FDM_Visual::EmitSmoke(HEATSPHEREPARAMS* sphere, const D3DXMATRIX& modelMatrix) {
  if (!sphere || !sphere->substance) return;
  Core::ParticleManager* particles = Core::CoreEngine::Instance().particleManager;
  if (particles) {
    D3DXVECTOR3 centre;
    // Only the centre goes through the matrix. The offsets are added afterwards, so the spawn box
    // does not turn with the model.
    D3DXVec3TransformCoord(&centre, &sphere->position, &modelMatrix);
    const SUBSTANCEPARAMS* s = sphere->substance;
    const int32_t count = CoreFramework::FloatToInt(_smoke.particlesPerUpdate);
    for (int32_t n = 0; n < count; ++n) {
      Core::ADDPARTICLE_INPUT particle;
      particle.kind = 2;
      // Spawned in the sphere's box scaled by its smoke spread.
      particle.position.x = static_cast<float>(centre.x + (2.0 * Uniform() - 1.0) * sphere->radius * sphere->smokeSpreadScale.x);
      particle.position.y = static_cast<float>(centre.y + (2.0 * Uniform() - 1.0) * sphere->radius * sphere->smokeSpreadScale.y);
      particle.position.z = static_cast<float>(centre.z + (2.0 * Uniform() - 1.0) * sphere->radius * sphere->smokeSpreadScale.z);
      // Here the spread is the far end of the range, not an amount around the middle: velocity 1
      // and spread 3 on an axis give 1 to 3. The colour below works the same way.
      particle.velocity = Lerp(_smoke.velocity, _smoke.velocitySpread);
      particle.size = Spread(_smoke.size, _smoke.sizeSpread);
      particle.lifeTime = Spread(_smoke.lifeTime, _smoke.lifeTimeSpread);
      particle.reserved1 = 0;
      particle.rotationSpeed = Spread(_smoke.rotationSpeed, _smoke.rotationSpeedSpread);
      particle.colour = Lerp(s->smokeColor, s->smokeColorSpread);
      particle.reserved2 = 1.0f;
      particle.startSize = Spread(_smoke.startSize, _smoke.startSizeSpread);
      particle.velocityYFriction = Spread(_smoke.velocityYFriction, _smoke.velocityYFrictionSpread);
      particle.alpha = Spread(_smoke.alpha, _smoke.alphaSpread);
      particle.collide = _smoke.particlesCollide;
      particle.reserved3 = 0;
      particles->NormalParticles()->AddParticle(particle);
    }
  }
  // The timer is drawn again even when there is no particle manager.
  sphere->smokeTimer = Spread(_smoke.emissionInterval, _smoke.emissionIntervalSpread);
}
