// The core engine's particle services: the manager, its emitters and the particle buffer.
#include <gtest/gtest.h>
#include "CoreEngine.h"
#include "CoreParticles.h"
#include "D3DDeviceProvider.h"
#include "Scene.h"
#include "d3d9software.h"

namespace {

// Made-up addresses that the emitter only stores and compares, so nothing may dereference them.
// Model 1 is 0x1000 and model 7 is 0x7000; a number from 1 up gives a distinct non-null pointer.
Daz_BlazeModel* FakeModel(int n) { return reinterpret_cast<Daz_BlazeModel*>(static_cast<uintptr_t>(0x1000 * n)); }
Daz_DX8_CollisionObject* FakeObject(int n) {
  return reinterpret_cast<Daz_DX8_CollisionObject*>(static_cast<uintptr_t>(0x10 * n));
}

}  // namespace

// A null manager must stay null through a further Instance call, which shows that the engine
// attaches its own only once. The engine is shared by the whole process, so the original is put
// back for the tests that follow.
TEST(CoreParticles, ManagerPresentByDefaultAndReplaceable) {
  Core::CoreEngine& engine = Core::CoreEngine::Instance();
  Core::ParticleManager* own = engine.particleManager;
  ASSERT_NE(own, nullptr);
  engine.particleManager = nullptr;
  EXPECT_EQ(Core::CoreEngine::Instance().particleManager, nullptr);
  engine.particleManager = own;
  EXPECT_EQ(Core::CoreEngine::Instance().particleManager, own);
}

// The second registration of model 1 leaves one entry, now with object 2 and dynamic 1. Removing
// it twice, or removing model 7, which was never registered, changes nothing.
TEST(CoreParticles, FireDataModelsHeldOnceAndUnregisteredHarmlessly) {
  Core::EPM_FireDataModels emitter;
  EXPECT_EQ(emitter.RegisterFDM(FakeModel(1), FakeObject(1), 0), 0);
  EXPECT_EQ(emitter.RegisterFDM(FakeModel(1), FakeObject(2), 1), 0);
  ASSERT_EQ(emitter.Registered(), 1u);
  const auto* entry = emitter.Find(FakeModel(1));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->collisionObject, FakeObject(2));
  EXPECT_EQ(entry->dynamic, 1);
  emitter.UnregisterFDM(FakeModel(1));
  emitter.UnregisterFDM(FakeModel(1));
  emitter.UnregisterFDM(FakeModel(7));
  EXPECT_EQ(emitter.Find(FakeModel(1)), nullptr);
  EXPECT_EQ(emitter.Registered(), 0u);
}

// Sizes run from 0 to kKeptParticles + 2. The three oldest, 0, 1 and 2, are pushed out, so the
// first one kept has size 3, while the total still counts them all.
TEST(CoreParticles, NormalParticlesCountAndKeepTheRecent) {
  Core::EPM_NormalParticles emitter;
  Core::ADDPARTICLE_INPUT particle;
  for (int i = 0; i < Core::EPM_NormalParticles::kKeptParticles + 3; ++i) {
    particle.size = static_cast<float>(i);
    EXPECT_EQ(emitter.AddParticle(particle), 0);
  }
  EXPECT_EQ(emitter.Added(), Core::EPM_NormalParticles::kKeptParticles + 3u);
  ASSERT_EQ(emitter.Recent().size(), static_cast<size_t>(Core::EPM_NormalParticles::kKeptParticles));
  EXPECT_EQ(emitter.Recent().front().size, 3.0f);
  emitter.Clear();
  EXPECT_EQ(emitter.Added(), 0u);
  EXPECT_TRUE(emitter.Recent().empty());
}

// Takes one buffer through its states in order; each step relies on the state the step before left
// behind.
TEST(CoreParticles, BufferLifeCycleOnTheSoftwareDevice) {
  R3oScene scene;
  IDirect3DDevice9* device = AddD3DDeviceProvider(scene)->GetD3DDevice();
  ASSERT_NE(device, nullptr);
  Core::SimpleParticlesBuffer* buffer = ResourceContainer<Core::SimpleParticlesBuffer>::New();
  EXPECT_EQ(buffer->GetState(), Core::ResourceState::Lost);

  EXPECT_EQ(buffer->Restore(nullptr), 101);
  EXPECT_EQ(buffer->GetState(), Core::ResourceState::Lost);
  // Restored without data: nothing to make, nothing to upload.
  EXPECT_EQ(buffer->Restore(device), 0);
  EXPECT_EQ(buffer->GetVertexBuffer(), nullptr);
  EXPECT_NE(buffer->UpdateGPUBuffer(), 0);

  EXPECT_LT(buffer->CreateParticlesDataBuffer(0), 0);
  EXPECT_LT(buffer->CreateParticlesDataBuffer(Core::SimpleParticlesBuffer::kMaxParticles + 1), 0);
  EXPECT_EQ(buffer->CreateParticlesDataBuffer(4), 0);
  // The state is still Restored from the restore without data, so here it is the missing vertex
  // buffer that stops the upload.
  EXPECT_NE(buffer->UpdateGPUBuffer(), 0);  // not restored on the new data

  // Makes the next creation fail. The restore after that one succeeds on the same device, so a
  // failed attempt doesn't spoil the buffer object.
  d3d9::SoftwareDevice::From(device)->FailCreation();
  EXPECT_NE(buffer->Restore(device), 0);
  EXPECT_EQ(buffer->GetState(), Core::ResourceState::Lost);
  EXPECT_EQ(buffer->GetVertexBuffer(), nullptr);

  EXPECT_EQ(buffer->Restore(device), 0);
  EXPECT_EQ(buffer->GetState(), Core::ResourceState::Restored);
  ASSERT_NE(buffer->GetVertexBuffer(), nullptr);
  // Written in memory, uploaded, then read back from the vertex buffer. Using the third particle
  // rather than the first also checks that the elements lie at the same spacing on both sides.
  buffer->Particles()[2].size = 7.5f;
  EXPECT_EQ(buffer->UpdateGPUBuffer(), 0);
  void* data = nullptr;
  // An offset and size of 0 lock the whole vertex buffer.
  ASSERT_EQ(buffer->GetVertexBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<Core::SimpleParticle*>(data)[2].size, 7.5f);
  buffer->GetVertexBuffer()->Unlock();

  // Idle times add up: 0.25 + 0.5 = 0.75.
  buffer->UpdateIdleTime(0.25f);
  buffer->UpdateIdleTime(0.5f);
  EXPECT_FLOAT_EQ(buffer->GetIdleTime(), 0.75f);

  buffer->Lose();
  EXPECT_EQ(buffer->GetState(), Core::ResourceState::Lost);
  EXPECT_NE(buffer->UpdateGPUBuffer(), 0);
  // Cleared just before the deletion, so an empty log afterwards shows that Delete accepts the
  // Lost state without a report.
  Core::ClearErrorLog();
  ResourceContainer<Core::SimpleParticlesBuffer>::Delete(buffer);
  EXPECT_TRUE(Core::ErrorLogLines().empty());
}

// Released is neither of the two states Delete expects, so it logs one line and still frees the
// buffer. The null deletion adds no line, which is why exactly one is expected.
TEST(CoreParticles, DeleteFromABadStateLogs) {
  Core::ClearErrorLog();
  Core::SimpleParticlesBuffer* buffer = ResourceContainer<Core::SimpleParticlesBuffer>::New();
  buffer->SetState(Core::ResourceState::Released);
  ResourceContainer<Core::SimpleParticlesBuffer>::Delete(buffer);
  ResourceContainer<Core::SimpleParticlesBuffer>::Delete(nullptr);
  EXPECT_EQ(Core::ErrorLogLines(),
            std::vector<std::string>{"ResourceContainer<class Core::SimpleParticlesBuffer>::Delete().target->GetState() "
                                     "== ResourceState::Lost || target->GetState() == ResourceState::Restored"});
  Core::ClearErrorLog();
}
