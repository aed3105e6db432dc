// A channel that declares its links again while it loads, as command channels do: with the
// existing-link information of each link (keeps its children), or without it.
#pragma once
#include "TestPluginExport.h"
#include "R3o_Channel.h"

// {7C0C5A10-4E51-4B0B-9D7E-3A2F6B1C0D02}
#define HOST_TEST_RELINK_GUID "7C0C5A10-4E51-4B0B-9D7E-3A2F6B1C0D02"

class HOST_TEST_CLASS Daz_HostTestRelink : public R3o_Channel {
 public:
  Daz_HostTestRelink();
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  // Appended operations, called by tests through the table.
  virtual void SetUseExistingInfo(bool use);
  virtual bool UsesExistingInfo();

 private:
  void DeclareLinks(ChildInfo* const* infos);
  bool _useInfo = true;
};
