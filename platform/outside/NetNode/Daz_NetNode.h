// Stand-in for the newer network channels' peer: with "Remote port" linked it connects once to
// "Remote host" from its "Port" (0: any); otherwise with "Port" linked it listens there. Each
// call services it and keeps the connected systems in connection order.
#pragma once
#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "PluginExport.h"
#include "RakNetTypes.h"
#include "VaraRavu.h"

class RakClient;
class RakServerInterface;

class PLUGIN_EXPORT Daz_NetNode : public R3o_Channel {
 public:
  // 8DC73998-A917-40D0-82F5-CB279CBF5359
  static GUID TypeGuid() { return {0x8DC73998, 0xA917, 0x40D0, {0x82, 0xF5, 0xCB, 0x27, 0x9C, 0xBF, 0x53, 0x59}}; }
  enum { kPort = 0, kRemoteHost = 1, kRemotePort = 2, kIncomingPassword = 3 };

  Daz_NetNode();
  ~Daz_NetNode() override;  // stops its endpoint and joins its thread

  void CallChannel() override;

  // The i-th connected system; empty past the last.
  boost::shared_ptr<SystemAddress> GetSystemAddressFromIndex(int index);
  // The linked text, or "".
  std::string GetIncomingPassword();

 private:
  void Start();
  void Connected(PlayerID id);
  void Gone(PlayerID id);

  bool _started = false;
  std::unique_ptr<RakServerInterface> _server;
  std::unique_ptr<RakClient> _client;
  std::vector<SystemAddress> _connected;
};
