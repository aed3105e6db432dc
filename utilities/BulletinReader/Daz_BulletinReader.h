// Turns a text message into a call: the message's command names the function channels to
// call, its braced "{name value}" blocks set those channels' children by name first.
#pragma once
#include <map>
#include <string>

#include "ChannelExtension.h"

class Daz_BulletinReader;
CHANNEL_CLASS_NAME(Daz_BulletinReader);

struct MessageInfo {
  std::string command;
  std::map<std::string, std::string> parameters;
};

class Daz_BulletinReader : public ChannelExtension<Daz_BulletinReader>, public R3o_Channel {
 public:
  // 17939851-C28C-48EC-887F-FA2E37C63DD0, its own base.
  static GUID TypeGuid() { return {0x17939851, 0xC28C, 0x48EC, {0x88, 0x7F, 0xFA, 0x2E, 0x37, 0xC6, 0x3D, 0xD0}}; }

  Daz_BulletinReader();

  void CallChannel() override;

  // The parse needs nothing of the host (BulletinParse.cpp). 0 when understood, 1 when a
  // block lacks its closing brace.
  static int ParseMessage(const std::string& text, MessageInfo* info);
  static int GetCommandFromMessage(std::string& message, std::string& command);
  static int GetParamsFromMessage(std::string& rest, std::map<std::string, std::string>& parameters);
  // Numbers as the C library's atof reads them in the "C" locale.
  static float ToFloatValue(const std::string& text);
  // "x,y,z"; (0, 0, 0) with fewer than two commas.
  static D3DXVECTOR3 ToVectorValue(const std::string& text);

 private:
  static int Trim(std::string& text);
  static const char* ToStringValue(std::string& text) { return text.c_str(); }
  void SetFunctionChildren(R3o_Channel* function, const MessageInfo& info);
};
