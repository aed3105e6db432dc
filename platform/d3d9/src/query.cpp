// Event queries of the software device: a test sets how many times an issued event still
// reports the device busy, and the device counts the flushes asked for.
#include "d3d9software.h"
#include "device_child.h"

namespace d3d9 {
namespace {

class EventQuery final : public DeviceChild<IDirect3DQuery9, SoftwareDevice> {
 public:
  explicit EventQuery(SoftwareDevice* device) : DeviceChild(device) {}
  D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_EVENT; }
  DWORD GetDataSize() override { return sizeof(BOOL); }
  HRESULT Issue(DWORD flags) override {
    if (!(flags & D3DISSUE_END)) return D3DERR_INVALIDCALL;
    _busy = _device->EventQueryBusyAnswers();
    _issued = true;
    return D3D_OK;
  }
  HRESULT GetData(void* data, DWORD size, DWORD flags) override {
    if (flags & D3DGETDATA_FLUSH) _device->CountFlush();
    if (_device->IsLost()) return D3DERR_DEVICELOST;
    if (data && size < sizeof(BOOL)) return D3DERR_INVALIDCALL;
    if (_issued && _busy > 0) {
      --_busy;
      return S_FALSE;
    }
    if (data) *static_cast<BOOL*>(data) = TRUE;
    return S_OK;
  }

 private:
  unsigned _busy = 0;
  bool _issued = false;
};

}  // namespace

HRESULT SoftwareDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
  // A null query asks whether the type is supported.
  if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
  if (!query) return D3D_OK;
  *query = nullptr;
  if (HRESULT hr = CheckCreation(); FAILED(hr)) return hr;
  *query = new EventQuery(this);
  return D3D_OK;
}

}  // namespace d3d9
