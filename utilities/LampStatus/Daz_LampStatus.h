// The scene-wide LED board service: it opens the vendor library on first use, keeps the 16
// LED states of every board and switches every LED off when it goes.
#pragma once
#include <bitset>
#include <vector>

#include "DeviceData.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_LampStatus : public R3o_Channel {
 public:
  // 0636F6F0-4B2F-40BA-9115-304A6EF5572A
  static GUID TypeGuid() { return {0x0636F6F0, 0x4B2F, 0x40BA, {0x91, 0x15, 0x30, 0x4A, 0x6E, 0xF5, 0x57, 0x2A}}; }

  Daz_LampStatus();
  Daz_LampStatus(const Daz_LampStatus&) = delete;
  Daz_LampStatus& operator=(const Daz_LampStatus&) = delete;
  ~Daz_LampStatus() override;

  void DoDependencyInit(R3o_List* list) override;

  // Without the vendor library there are no boards: the service is initialised all the same,
  // so nothing is tried again each frame.
  virtual void Initialize();
  virtual void ShutDown();
  virtual int GetDeviceCount();
  virtual bool SetLedState(int device, unsigned led, bool on);
  virtual bool GetLedState(int device, unsigned led);
  virtual bool GetDeviceData(int device, DeviceData& data);

 private:
  bool Valid(int device, unsigned led) const;
  FARPROC Ordinal(int ordinal) const;

  bool _initialized = false;
  int _deviceCount = 0;
  std::vector<std::bitset<16>> _ledStates;
  HMODULE _library = nullptr;
};
