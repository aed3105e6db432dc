// An object made by a device that holds a reference on it for its life: counted references
// and GetDevice, shared by the queries, sprites and fonts.
#pragma once
#include "d3d9.h"

namespace d3d9 {

template <class Interface, class Device = IDirect3DDevice9>
class DeviceChild : public Interface {
 public:
  explicit DeviceChild(Device* device) : _device(device) { _device->AddRef(); }
  ULONG AddRef() override { return ++_refs; }
  ULONG Release() override {
    ULONG left = --_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    _device->AddRef();
    *device = _device;
    return D3D_OK;
  }

 protected:
  virtual ~DeviceChild() { _device->Release(); }
  Device* _device;

 private:
  ULONG _refs = 1;
};

}  // namespace d3d9
