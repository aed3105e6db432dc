// A TCP line server in a scene: one channel starts or stops it, others deliver the received
// lines, announce clients and send lines. Every channel of the library shares one server.
#pragma once
#include "MultiModeChannel.h"
#include "PluginExport.h"
#include "SocketServer.h"

class Daz_PlainLink;
CHANNEL_CLASS_NAME(Daz_PlainLink);

class PLUGIN_EXPORT Daz_PlainLink : public MultiModeChannel<Daz_FloatChannel, Daz_PlainLink> {
 public:
  enum Mode {
    Start = 0,
    Stop = 1,
    IsRunning = 2,
    EventMsgReceived = 3,
    SendToAll = 4,
    ClientInfo = 5,
    EventClientConnected = 6,
    EventClientDisconnected = 7,
    SendToClient = 8
  };

  // 0DC26530-0BF1-11DE-8C30-0800200C9A66
  static GUID TypeGuid() { return {0x0DC26530, 0x0BF1, 0x11DE, {0x8C, 0x30, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}}; }

  Daz_PlainLink();
  Daz_PlainLink(const Daz_PlainLink& other);
  Daz_PlainLink& operator=(const Daz_PlainLink& other) = default;
  ~Daz_PlainLink() override;

  void InitializeModes() override;
  void ModeIsSet() override {}
  void DoDependencyInit(R3o_List* list) override;
  float GetFloat() override;

  // The library's server (null when none could be made) and the number of live channels.
  static SocketServer* Server() { return ms_server; }
  static int ChannelCount() { return ms_channels; }

 private:
  static void Acquire();

  int ExecModeStart();
  int ExecModeStop();
  int ExecModeIsRunning();
  int ExecModeProcess();
  int ExecModeSend();
  int ExecModeClientInfo();
  int ExecModeOnClientConnect();
  int ExecModeOnClientDisconnect();
  int ExecModeSendToClient();
  // True when every link of the current mode holds a child of its type.
  bool LinksComplete();
  // The text of a text link; a text channel without a text gives "".
  std::string LinkedText(unsigned link);
  // 108 without a server, 105 while it does not run, else 0.
  int ServerState() const;

  static SocketServer* ms_server;
  static int ms_channels;
};
