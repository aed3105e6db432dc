// A thread control command: once per render pass, command 0 starts and command 1 stops the
// linked outside thread channel.
#pragma once
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_WorkerOrder : public R3o_Channel {
 public:
  // 40CF05C3-A082-44DD-9C07-A2653AA1F121
  static GUID TypeGuid() { return {0x40CF05C3, 0xA082, 0x44DD, {0x9C, 0x07, 0xA2, 0x65, 0x3A, 0xA1, 0xF1, 0x21}}; }
  // What the two values do is the stand-in thread channel's: start and stop its worker.
  enum WorkerOrder : int32_t { StartThread = 0, StopThread = 1 };

  Daz_WorkerOrder();

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  virtual void SetCommand(WorkerOrder command) { _command = command; }
  virtual WorkerOrder GetCommand() { return _command; }

 private:
  WorkerOrder _command = StartThread;
};
