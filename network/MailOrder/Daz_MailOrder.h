// One mail command (connect, close or send) with its inputs on links, handed to the linked
// mail connection each time the host calls the channel.
#pragma once
#include <cstdint>

#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_MailOrder : public R3o_Channel {
 public:
  enum Command { Connect = 0, Close = 1, Send = 2 };

  // 941A3993-3389-4D3A-88D1-5BE44880EB31
  static GUID TypeGuid() { return {0x941A3993, 0x3389, 0x4D3A, {0x88, 0xD1, 0x5B, 0xE4, 0x48, 0x80, 0xEB, 0x31}}; }

  Daz_MailOrder();

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  // Declares the links of a new command and keeps the connection on link 0; the current
  // command, or a value that is no command, changes nothing.
  void SetCommand(Command command);
  Command GetCommand() const { return static_cast<Command>(_command); }

 private:
  void RunConnect();
  void RunSend();
  // The text of a link, or null when the link holds no text channel or its text is unset.
  const char* LinkedText(int link);

  int32_t _command = -1;  // no command yet, so the constructor's SetCommand declares links
};
