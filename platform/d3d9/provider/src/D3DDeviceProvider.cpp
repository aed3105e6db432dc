/*
 * Keeps one reference on a Direct3D 9 device and leads its users through loss and return. The
 * constructor registers the channel under the shared type that Type builds once. LoseDevice and
 * RestoreDevice change the device's state first and tell the engine's device users afterwards.
 */
#include "D3DDeviceProvider.h"

#include <cstring>

#include "Engine.h"
#include "Scene.h"
#include "d3d9software.h"

ChannelType* Daz_DX8_D3DDeviceProvider::Type() {
  static ChannelType type = [] {
    ChannelType t;
    std::strncpy(t.name, "D3D Device Provider", sizeof(t.name) - 1);
    t.typeGuid = kD3DDeviceProviderType;
    t.baseGuid = kD3DDeviceProviderType;
    t.flags = 1;  // found by type
    return t;
  }();
  return &type;
}

Daz_DX8_D3DDeviceProvider::Daz_DX8_D3DDeviceProvider(IDirect3DDevice9* device) : _device(device) {
  SetChannelInterfaceType(Type());
  SetChannelName("D3D Device Provider");
  // A given device gains a reference here while a created one arrives with its own, so the
  // destructor's single Release balances both.
  if (_device)
    _device->AddRef();
  else
    _device = d3d9::SoftwareDevice::Create();
}

Daz_DX8_D3DDeviceProvider::~Daz_DX8_D3DDeviceProvider() {
  // Whatever holds the device without a channel lets go of it first.
  if (GetEngine()) GetEngine()->DeviceGone();
  if (_device) _device->Release();
}

IDirect3DDevice9* Daz_DX8_D3DDeviceProvider::GetD3DDevice() { return _device; }

void Daz_DX8_D3DDeviceProvider::LoseDevice() {
  if (auto* software = d3d9::SoftwareDevice::From(_device)) software->LoseDevice();
  if (GetEngine()) GetEngine()->InvalidateDevice();
}

HRESULT Daz_DX8_D3DDeviceProvider::RestoreDevice() {
  if (!_device) return D3DERR_INVALIDCALL;
  if (auto* software = d3d9::SoftwareDevice::From(_device)) software->RegainDevice();
  HRESULT hr = _device->Reset(nullptr);
  // After a failed reset the users are not told, and RestoreDevice can be called again.
  if (SUCCEEDED(hr) && GetEngine()) GetEngine()->RestoreDevice();
  return hr;
}

Daz_DX8_D3DDeviceProvider* AddD3DDeviceProvider(R3oScene& scene, IDirect3DDevice9* device) {
  auto* provider = new Daz_DX8_D3DDeviceProvider(device);
  scene.Adopt(provider);
  return provider;
}
