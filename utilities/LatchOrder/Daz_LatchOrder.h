// A mutex command: each call waits for (0) or releases (1) the mutex of the linked outside
// mutex channel, on the calling thread.
#pragma once
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_LatchOrder : public R3o_Channel {
 public:
  // AA9E9D42-F19E-4B36-863C-6D253A3555DA
  static GUID TypeGuid() { return {0xAA9E9D42, 0xF19E, 0x4B36, {0x86, 0x3C, 0x6D, 0x25, 0x3A, 0x35, 0x55, 0xDA}}; }
  enum MutexCommand : int32_t { Wait = 0, Release = 1 };

  Daz_LatchOrder();

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  virtual void SetCommand(MutexCommand command) { _command = command; }
  virtual MutexCommand GetCommand() { return _command; }

 private:
  MutexCommand _command = Wait;
};
