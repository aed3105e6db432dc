// Stand-in for the outside mutex channel type "Latch": it hands out one Win32 mutex, made with
// the channel and closed with it. No links, nothing saved. The class is exported, as the
// outside library exports it.
#pragma once
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_Latch : public R3o_Channel {
 public:
  // 13087E5E-9BFD-485C-9D6C-3057C03FBF65
  static GUID TypeGuid() { return {0x13087E5E, 0x9BFD, 0x485C, {0x9D, 0x6C, 0x30, 0x57, 0xC0, 0x3F, 0xBF, 0x65}}; }

  Daz_Latch();
  Daz_Latch(const Daz_Latch&) = delete;
  Daz_Latch& operator=(const Daz_Latch&) = delete;
  ~Daz_Latch() override;

  HANDLE GetMutex() const { return _mutex; }

 private:
  HANDLE _mutex;
};
