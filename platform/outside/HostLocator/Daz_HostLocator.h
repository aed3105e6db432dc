// Stand-in for the newer network channels' system-address channel: it holds one optional
// peer address. No links of its own and nothing saved.
#pragma once
#include <cstdint>

#include "Defines/UsefulDefines.h"
#include "PluginExport.h"
#include "RakNetTypes.h"
#include "VaraRavu.h"

class Daz_HostLocator;
CHANNEL_CLASS_NAME(Daz_HostLocator);

class PLUGIN_EXPORT Daz_HostLocator : public R3o_Channel {
 public:
  // 0401CDAF-600D-466D-8B64-CEAD0222293A
  static GUID TypeGuid() { return {0x0401CDAF, 0x600D, 0x466D, {0x8B, 0x64, 0xCE, 0xAD, 0x02, 0x22, 0x29, 0x3A}}; }

  Daz_HostLocator();

  // Null when it holds none.
  virtual const SystemAddress* GetSystemAddress();
  // Copies the address; null clears it.
  virtual void SetSystemAddress(const SystemAddress* address);

  // The held address's port; std::runtime_error when it holds none.
  uint16_t GetPort() const;

 private:
  bool _has = false;
  SystemAddress _address = UNASSIGNED_SYSTEM_ADDRESS;
};
