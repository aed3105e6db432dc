// Listens to a linked mail connection and, for every status it reports, calls the child on
// the trigger link of that status, on the host thread.
#pragma once
#include "Daz_MailLink.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_MailHooks : public R3o_Channel {
 public:
  // 72BB4FE3-DC54-48DF-AC70-13F7D981EBA7
  static GUID TypeGuid() { return {0x72BB4FE3, 0xDC54, 0x48DF, {0xAC, 0x70, 0x13, 0xF7, 0xD9, 0x81, 0xEB, 0xA7}}; }
  // The trigger link of a status is at status + kTriggerOffset.
  static constexpr int kTriggerOffset = 5;

  Daz_MailHooks();
  // The receiver detaches from the connection it is attached to, if that still exists.
  ~Daz_MailHooks() override = default;

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

 private:
  // Knows its connection and forgets it when that connection is destroyed.
  SignalReceiver _receiver;
};
