/*
 * Keeps fire data models, the latest normal particles, and particle data that is uploaded to a
 * vertex buffer. For the buffer the order matters: CreateParticlesDataBuffer sizes the data in
 * memory, Restore makes a vertex buffer of that size, and UpdateGPUBuffer copies the one into the
 * other. Replacing the data drops an existing vertex buffer, so Restore is needed again before the
 * next upload.
 */
#include "CoreParticles.h"

#include <algorithm>
#include <cstring>

#include "CoreEngine.h"

namespace Core {

// A model has one entry at most: registering it again replaces its collision object and dynamic
// value in place.
int EPM_FireDataModels::RegisterFDM(Daz_BlazeModel* model, Daz_DX8_CollisionObject* collisionObject, int dynamic) {
  for (Entry& entry : _entries)
    if (entry.model == model) {
      entry.collisionObject = collisionObject;
      entry.dynamic = dynamic;
      return 0;
    }
  _entries.push_back({model, collisionObject, dynamic});
  return 0;
}

void EPM_FireDataModels::UnregisterFDM(Daz_BlazeModel* model) {
  _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [model](const Entry& e) { return e.model == model; }),
                 _entries.end());
}

// The pointer leads into the vector, so a later RegisterFDM or UnregisterFDM can invalidate it.
const EPM_FireDataModels::Entry* EPM_FireDataModels::Find(const Daz_BlazeModel* model) const {
  for (const Entry& entry : _entries)
    if (entry.model == model) return &entry;
  return nullptr;
}

// The count covers every particle since the last Clear, while the list drops its oldest entry once
// it holds kKeptParticles.
int EPM_NormalParticles::AddParticle(ADDPARTICLE_INPUT& particle) {
  ++_added;
  if (_recent.size() >= kKeptParticles) _recent.erase(_recent.begin());
  _recent.push_back(particle);
  return 0;
}

void EPM_NormalParticles::Clear() {
  _added = 0;
  _recent.clear();
}

SimpleParticlesBuffer::~SimpleParticlesBuffer() { ReleaseVertexBuffer(); }

void SimpleParticlesBuffer::ReleaseVertexBuffer() {
  if (_vertexBuffer) _vertexBuffer->Release();
  _vertexBuffer = nullptr;
}

void SimpleParticlesBuffer::Lose() {
  ReleaseVertexBuffer();
  _state = ResourceState::Lost;
}

// Starts by going back to Lost, so a failing return (101 without a device, 103 when creation
// fails) leaves no vertex buffer behind. Without particles it succeeds and makes none.
int SimpleParticlesBuffer::Restore(IDirect3DDevice9* device) {
  ReleaseVertexBuffer();
  _state = ResourceState::Lost;
  if (!device) return 101;
  if (!_particles.empty()) {
    UINT length = static_cast<UINT>(_particles.size() * sizeof(SimpleParticle));
    // Direct3D 9 requires default-pool resources to be released before a device reset, which is
    // what Lose does. The dynamic usage is what permits the discarding lock in UpdateGPUBuffer.
    HRESULT hr = device->CreateVertexBuffer(length, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFVF, D3DPOOL_DEFAULT,
                                            &_vertexBuffer, nullptr);
    if (FAILED(hr) || !_vertexBuffer) {
      _vertexBuffer = nullptr;
      return 103;
    }
  }
  _state = ResourceState::Restored;
  return 0;
}

int SimpleParticlesBuffer::CreateParticlesDataBuffer(unsigned size) {
  if (size == 0 || size > kMaxParticles) return -1;
  // The vertex buffer was made for the old data: it has to be made again.
  if (_vertexBuffer) Lose();
  _particles.assign(size, SimpleParticle{{0, 0, 0}, 0, 0});
  return 0;
}

int SimpleParticlesBuffer::UpdateGPUBuffer() {
  if (_state != ResourceState::Restored || _particles.empty() || !_vertexBuffer) return 1;
  void* data = nullptr;
  UINT length = static_cast<UINT>(_particles.size() * sizeof(SimpleParticle));
  // Discarding gives up the old contents, so the whole length is written each time.
  if (FAILED(_vertexBuffer->Lock(0, length, &data, D3DLOCK_DISCARD)) || !data) return 2;
  std::memcpy(data, _particles.data(), length);
  _vertexBuffer->Unlock();
  return 0;
}

}  // namespace Core

Core::SimpleParticlesBuffer* ResourceContainer<Core::SimpleParticlesBuffer>::New() {
  return new Core::SimpleParticlesBuffer();
}

// A state other than Lost or Restored is only reported; the buffer is deleted all the same.
void ResourceContainer<Core::SimpleParticlesBuffer>::Delete(Core::SimpleParticlesBuffer* target) {
  if (!target) return;
  if (target->GetState() != Core::ResourceState::Lost && target->GetState() != Core::ResourceState::Restored)
    ERRLOG(
        "ResourceContainer<class Core::SimpleParticlesBuffer>::Delete().target->GetState() == ResourceState::Lost || "
        "target->GetState() == ResourceState::Restored");
  target->_state = Core::ResourceState::Released;
  delete target;
}
