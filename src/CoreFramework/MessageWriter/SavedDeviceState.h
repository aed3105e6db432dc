// The whole device state recorded for the length of a scope and put back at its end. When the
// state block cannot be made the scope runs without it and nothing is put back.
#pragma once
#include "d3d9.h"

class SavedDeviceState {
 public:
  explicit SavedDeviceState(IDirect3DDevice9* device) {
    if (device && FAILED(device->CreateStateBlock(D3DSBT_ALL, &_block))) _block = nullptr;
  }
  ~SavedDeviceState() {
    if (!_block) return;
    _block->Apply();
    _block->Release();
  }
  SavedDeviceState(const SavedDeviceState&) = delete;
  SavedDeviceState& operator=(const SavedDeviceState&) = delete;

 private:
  IDirect3DStateBlock9* _block = nullptr;
};
