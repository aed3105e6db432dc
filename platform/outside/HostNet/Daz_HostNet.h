// Stand-in for the outside server engine: a numbered set of reliable-UDP servers (one from
// the first call, at most 16), whose waiting packets every call hands to each linked packet
// handler in list order.
#pragma once
#include <memory>
#include <vector>

#include "PluginExport.h"
#include "RakServerInterface.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_HostNet : public R3o_Channel {
 public:
  // 52EE08FB-5DF5-47B0-AF19-DA82C0B9CE3D
  static GUID TypeGuid() { return {0x52EE08FB, 0x5DF5, 0x47B0, {0xAF, 0x19, 0xDA, 0x82, 0xC0, 0xB9, 0xCE, 0x3D}}; }
  enum { kHandlers = 0, kMaxServers = 16 };

  Daz_HostNet();
  ~Daz_HostNet() override;  // stops every server and joins its thread

  void CallChannel() override;

  int IsInitialized() const { return _initialized; }
  int GetServers() const { return static_cast<int>(_servers.size()); }
  // Null out of range.
  RakServerInterface* GetServer(int index);
  // 0 when a server was added at the end, 1 when there are 16 already.
  int AddNewServer();
  // Disconnects the server; the later ones move down. Nothing for an index out of range.
  void RemoveServer(int index);

 private:
  int _initialized = 0;
  std::vector<std::unique_ptr<RakServerInterface>> _servers;
};
