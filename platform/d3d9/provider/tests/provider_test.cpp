// The device provider as a scene-wide channel, and the lost/restored cycle it drives through
// the engine's device users.
#include <gtest/gtest.h>
#include "BuiltinChannels.h"
#include "D3DDeviceProvider.h"
#include "Engine.h"
#include "Scene.h"
#include "d3d9software.h"

namespace {

// A device user that keeps one default-pool vertex buffer while the device is usable.
class BufferUser : public Daz_DX8_D3DDeviceUse {
 public:
  // Creates the buffer at once. Passing false for releaseOnInvalidate makes a user that holds on
  // to it through a loss, which blocks the reset.
  BufferUser(IDirect3DDevice9* device, bool releaseOnInvalidate)
      : _device(device), _releaseOnInvalidate(releaseOnInvalidate) {
    Create();
  }
  ~BufferUser() override {
    if (buffer) buffer->Release();
  }
  void InvalidateDeviceObjects() override {
    ++invalidated;
    if (_releaseOnInvalidate && buffer) {
      buffer->Release();
      buffer = nullptr;
    }
  }
  void RestoreDeviceObjects() override {
    ++restored;
    // Skips creation while a buffer is still held, as overwriting the pointer would leak its
    // reference.
    if (!buffer) Create();
  }

  IDirect3DVertexBuffer9* buffer = nullptr;
  int invalidated = 0, restored = 0;

 private:
  void Create() { _device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr); }
  // Borrowed without a reference, so the device must outlive the last call to Create.
  IDirect3DDevice9* _device;
  bool _releaseOnInvalidate;
};

}  // namespace

TEST(D3DDeviceProvider, IsTheScenesChannelOfItsType) {
  // Starting from null shows that the provider found below comes from this scene and not from an
  // earlier test.
  EXPECT_EQ(globalEngine->FindSceneChannel(kD3DDeviceProviderType), nullptr);
  {
    R3oScene scene;
    Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
    EXPECT_EQ(globalEngine->FindSceneChannel(kD3DDeviceProviderType), provider);
    EXPECT_EQ(GuidToString(provider->GetChannelType()->typeGuid), "D30F7991-36AC-47CF-9879-781759131388");
    ASSERT_NE(provider->GetD3DDevice(), nullptr);
    // With no device given, the provider must have made a software one.
    EXPECT_NE(d3d9::SoftwareDevice::From(provider->GetD3DDevice()), nullptr);
  }
  // Gone with its scene.
  EXPECT_EQ(globalEngine->FindSceneChannel(kD3DDeviceProviderType), nullptr);
}

TEST(D3DDeviceProvider, HoldsAReferenceOnAGivenDevice) {
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::Create();
  {
    R3oScene scene;
    Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene, device);
    EXPECT_EQ(provider->GetD3DDevice(), device);
    // One reference from Create and one from the provider.
    EXPECT_EQ(device->RefCount(), 2u);
  }
  // Reaching zero proves that the provider gave its reference back when the scene went.
  EXPECT_EQ(device->Release(), 0u);
}

TEST(D3DDeviceProvider, LostAndRestoredCycleGoesThroughTheDeviceUsers) {
  R3oScene scene;
  Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
  auto* device = d3d9::SoftwareDevice::From(provider->GetD3DDevice());
  auto* user = new BufferUser(device, true);
  scene.Adopt(user);
  ASSERT_NE(user->buffer, nullptr);

  provider->LoseDevice();
  EXPECT_EQ(user->invalidated, 1);
  EXPECT_EQ(user->buffer, nullptr);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);

  EXPECT_EQ(provider->RestoreDevice(), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  // The whole cycle takes exactly one reset.
  EXPECT_EQ(device->ResetCount(), 1u);
  EXPECT_EQ(user->restored, 1);
  EXPECT_NE(user->buffer, nullptr);
}

TEST(D3DDeviceProvider, ResetFailsWhileAUserKeepsDefaultPoolObjects) {
  R3oScene scene;
  Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
  auto* device = d3d9::SoftwareDevice::From(provider->GetD3DDevice());
  auto* user = new BufferUser(device, false);
  scene.Adopt(user);

  provider->LoseDevice();
  EXPECT_EQ(provider->RestoreDevice(), D3DERR_INVALIDCALL);
  EXPECT_EQ(user->restored, 0);
  // The device is no longer lost, but the failed reset leaves it waiting for another.
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Lets go by hand what the user kept. Clearing the pointer makes RestoreDeviceObjects create a
  // new buffer and keeps the destructor from releasing the old one twice.
  user->buffer->Release();
  user->buffer = nullptr;
  EXPECT_EQ(provider->RestoreDevice(), D3D_OK);
  // Still one: the failed attempt did not reach the user.
  EXPECT_EQ(user->restored, 1);
}
