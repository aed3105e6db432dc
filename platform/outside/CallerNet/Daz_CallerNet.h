// Stand-in for the outside client engine: owns the reliable-UDP client, made on the first
// call, and on every call hands each waiting packet to every linked packet handler in list
// order. Found by the command channels through its type GUID.
#pragma once
#include <memory>

#include "PluginExport.h"
#include "RakClient.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_CallerNet : public R3o_Channel {
 public:
  // A9D23034-44BE-4F27-9816-9D5C9A8E2A1C
  static GUID TypeGuid() { return {0xA9D23034, 0x44BE, 0x4F27, {0x98, 0x16, 0x9D, 0x5C, 0x9A, 0x8E, 0x2A, 0x1C}}; }
  enum { kHandlers = 0 };

  Daz_CallerNet();
  ~Daz_CallerNet() override;  // stops the client and joins its thread

  void CallChannel() override;

  int IsInitialized() const { return _client != nullptr; }
  RakClient* GetClient() { return _client.get(); }

 private:
  std::unique_ptr<RakClient> _client;
};
