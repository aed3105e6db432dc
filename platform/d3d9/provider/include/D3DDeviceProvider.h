// The host's Direct3D device provider: a scene-wide channel of its own type that gives the
// IDirect3DDevice9 every device user draws with. Channels find it through
// EngineInterface::FindSceneChannel(kD3DDeviceProviderType).
#pragma once
#include "R3o_Channel.h"
#include "d3d9.h"

class R3oScene;

// D30F7991-36AC-47CF-9879-781759131388
inline constexpr GUID kD3DDeviceProviderType = {0xD30F7991u, 0x36ACu, 0x47CFu,
                                                {0x98, 0x79, 0x78, 0x17, 0x59, 0x13, 0x13, 0x88}};

class Daz_DX8_D3DDeviceProvider : public R3o_Channel {
 public:
  // Holds a reference on the given device, or makes a software device of its own.
  explicit Daz_DX8_D3DDeviceProvider(IDirect3DDevice9* device = nullptr);
  ~Daz_DX8_D3DDeviceProvider() override;
  Daz_DX8_D3DDeviceProvider(const Daz_DX8_D3DDeviceProvider&) = delete;
  Daz_DX8_D3DDeviceProvider& operator=(const Daz_DX8_D3DDeviceProvider&) = delete;

  // The device, or null; no reference is added for the caller.
  virtual IDirect3DDevice9* GetD3DDevice();

  // Device loss as the host goes through it: the device is lost and every device user drops
  // its device objects.
  void LoseDevice();
  // The device comes back and is reset; when the reset succeeds every device user restores
  // its objects. The reset's result: it fails while default-pool objects are still held.
  HRESULT RestoreDevice();

  static ChannelType* Type();

 private:
  IDirect3DDevice9* _device;
};

// A provider owned by the scene and registered as its scene-wide channel of that type.
Daz_DX8_D3DDeviceProvider* AddD3DDeviceProvider(R3oScene& scene, IDirect3DDevice9* device = nullptr);
