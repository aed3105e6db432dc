// The core engine's particle services that fire data models use: the particle manager with
// its fire-data-model and normal-particle emitters, and the simple particle buffer, a device
// resource whose holder is the core library's own.
#pragma once
#include <cstdint>
#include <vector>
#include "d3d9.h"
#include "d3dx9math.h"

class Daz_BlazeModel;
class Daz_DX8_CollisionObject;

namespace Core {

class SimpleParticlesBuffer;

// The core library's resource states: its holder is not the framework's.
enum class ResourceState : int32_t { Lost = 1, Restored = 2, Released = 3 };

// One particle for the normal-particle emitter, in the emitter's field order.
struct ADDPARTICLE_INPUT {
  int32_t kind = 0;
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 velocity{0, 0, 0};
  float size = 0;
  float lifeTime = 0;
  float reserved1 = 0;
  float rotationSpeed = 0;
  D3DXVECTOR3 colour{0, 0, 0};
  float reserved2 = 0;
  float startSize = 0;
  float velocityYFriction = 0;
  float alpha = 0;
  float collide = 0;
  float reserved3 = 0;
};
static_assert(sizeof(ADDPARTICLE_INPUT) == 80, "particle input: twenty 32-bit words");

// Makes flame and local-smoke particles from the fire data models registered with it.
class EPM_FireDataModels {
 public:
  struct Entry {
    Daz_BlazeModel* model;
    Daz_DX8_CollisionObject* collisionObject;
    int dynamic;
  };
  // A model is held once: registering it again updates its object and flag. Gives 0.
  int RegisterFDM(Daz_BlazeModel* model, Daz_DX8_CollisionObject* collisionObject, int dynamic);
  // An unknown model is ignored.
  void UnregisterFDM(Daz_BlazeModel* model);
  // The model's entry, or null when it is not registered.
  const Entry* Find(const Daz_BlazeModel* model) const;
  size_t Registered() const { return _entries.size(); }

 private:
  std::vector<Entry> _entries;
};

class EPM_NormalParticles {
 public:
  enum { kKeptParticles = 4096 };
  // Takes one particle; gives 0.
  int AddParticle(ADDPARTICLE_INPUT& particle);
  // Every particle added since the last clear, and the most recent of them, oldest first.
  unsigned Added() const { return _added; }
  const std::vector<ADDPARTICLE_INPUT>& Recent() const { return _recent; }
  void Clear();

 private:
  unsigned _added = 0;
  std::vector<ADDPARTICLE_INPUT> _recent;
};

class ParticleManager {
 public:
  EPM_FireDataModels* FireDataModels() { return &_fireDataModels; }
  EPM_NormalParticles* NormalParticles() { return &_normalParticles; }

 private:
  EPM_FireDataModels _fireDataModels;
  EPM_NormalParticles _normalParticles;
};

}  // namespace Core

// The holder of the core library's particle buffers.
template <class T>
class ResourceContainer;

template <>
class ResourceContainer<Core::SimpleParticlesBuffer> {
 public:
  // A new buffer in state Lost; the caller owns it and ends it with Delete.
  static Core::SimpleParticlesBuffer* New();
  // A buffer neither Lost nor Restored is reported to the core error log; it is deleted
  // either way. Null is ignored.
  static void Delete(Core::SimpleParticlesBuffer* target);

  Core::ResourceState GetState() const { return _state; }
  void SetState(Core::ResourceState state) { _state = state; }
  virtual void Lose() = 0;
  // 0 once restored, 101 without a device, another code when the device objects cannot be made.
  virtual int Restore(IDirect3DDevice9* device) = 0;

 protected:
  ResourceContainer() = default;
  virtual ~ResourceContainer() = default;
  ResourceContainer(const ResourceContainer&) = delete;
  ResourceContainer& operator=(const ResourceContainer&) = delete;

  Core::ResourceState _state = Core::ResourceState::Lost;
};

namespace Core {

// One point particle as the buffer holds it and the device draws it.
struct SimpleParticle {
  D3DXVECTOR3 position;
  DWORD colour;
  float size;
};
static_assert(sizeof(SimpleParticle) == 20, "particle vertex: position, colour, point size");

class SimpleParticlesBuffer : public ResourceContainer<SimpleParticlesBuffer> {
 public:
  enum : unsigned { kMaxParticles = 65536 };
  static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_PSIZE;

  void Lose() override;
  int Restore(IDirect3DDevice9* device) override;

  // Particle data of `size` particles (zeroed) in place of the present data: negative for 0
  // or more than kMaxParticles, else 0. Device objects made for older data are lost.
  int CreateParticlesDataBuffer(unsigned size);
  // Copies the data into the vertex buffer: non-zero unless restored with data.
  int UpdateGPUBuffer();
  void UpdateIdleTime(float dt) { _idleTime += dt; }
  float GetIdleTime() const { return _idleTime; }

  std::vector<SimpleParticle>& Particles() { return _particles; }
  IDirect3DVertexBuffer9* GetVertexBuffer() const { return _vertexBuffer; }

 private:
  friend class ResourceContainer<SimpleParticlesBuffer>;
  SimpleParticlesBuffer() = default;
  ~SimpleParticlesBuffer() override;
  void ReleaseVertexBuffer();

  std::vector<SimpleParticle> _particles;
  IDirect3DVertexBuffer9* _vertexBuffer = nullptr;
  float _idleTime = 0;
};

}  // namespace Core
