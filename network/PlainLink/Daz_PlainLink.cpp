/*
 * Runs one operation of the shared line server per evaluation and gives its outcome as the
 * channel's value. GetFloat checks the mode and its links, then calls the matching ExecMode
 * method, which works on the linked children and the server. 0 means done or already evaluated
 * this frame, 105 to 108 name what prevented it, and 1 is left for an unrecognized mode. The
 * constructors and the destructor count the live channels; the first makes the server and the last
 * deletes it.
 */
#include "Daz_PlainLink.h"

#include <new>
#include <string>

SocketServer* Daz_PlainLink::ms_server = nullptr;
int Daz_PlainLink::ms_channels = 0;

namespace {
constexpr int kServerNotRunning = 105;
constexpr int kBadLink = 106;
constexpr int kAlreadyRunning = 107;
constexpr int kNoServer = 108;
}  // namespace

// The count rises even when the allocation fails, so the destructor's count still matches; the
// modes that need a server then give kNoServer.
void Daz_PlainLink::Acquire() {
  if (ms_channels++ == 0) ms_server = new (std::nothrow) SocketServer();
}

Daz_PlainLink::Daz_PlainLink() {
  Acquire();
  SetNamePrefix("PLK_");
  SetCurrentMode(Start);
}

// A copy is destroyed like any other channel, so it has to be counted too; otherwise the server
// would be deleted while channels still use it.
Daz_PlainLink::Daz_PlainLink(const Daz_PlainLink& other) : MultiModeChannel(other) { Acquire(); }

Daz_PlainLink::~Daz_PlainLink() {
  if (--ms_channels == 0) {
    delete ms_server;  // stops it
    ms_server = nullptr;
  }
}

// Link numbers follow the order of creation within a mode and are used as plain numbers below.
// EventMsgReceived has the channel to call at 0 and the text at 1, the two client events the other
// way round.
void Daz_PlainLink::InitializeModes() {
  InitMode(Start);
  CreateValueLink("Port");
  AddMode(Start, "Start", "connection::start server");
  InitMode(Stop);
  AddMode(Stop, "Stop", "connection::stop server");
  InitMode(IsRunning);
  CreateValueLink("IsRunning");
  AddMode(IsRunning, "IsRunning", "connection::is running");
  InitMode(EventClientConnected);
  CreateStringLink("ClientID");
  CreateGenericLink("Trigger");
  AddMode(EventClientConnected, "EventClientConnected", "event::client connected");
  InitMode(EventClientDisconnected);
  CreateStringLink("ClientID");
  CreateGenericLink("Trigger");
  AddMode(EventClientDisconnected, "EventClientDisconnected", "event::client disconnected");
  InitMode(EventMsgReceived);
  CreateGenericLink("Channel to call");
  CreateStringLink("Received Message");
  AddMode(EventMsgReceived, "EventMsgReceived", "event::message received");
  InitMode(SendToAll);
  CreateStringLink("Message to Send");
  AddMode(SendToAll, "SendToAll", "send::message to all");
  InitMode(SendToClient);
  CreateStringLink("ClientID");
  CreateStringLink("Message");
  AddMode(SendToClient, "SendToClient", "send::message to client");
  InitMode(ClientInfo);
  CreateStringLink("Client Info");
  AddMode(ClientInfo, "ClientInfo", "info::client info");
}

void Daz_PlainLink::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

float Daz_PlainLink::GetFloat() {
  // A further evaluation in the same frame does nothing and leaves 0 as the value, so a channel
  // sends or delivers at most once a frame.
  if (!CheckRenderCount()) {
    SetFloat(0.0f);
    return 0.0f;
  }
  int result = 1;
  if (GetCurrentMode() > SendToClient) {
    std::string report = FormatString("ModeNotRecognized[%u]", GetCurrentMode());
    ShowDebugMessage(GetPrefixedMessage(report).c_str(), 1);
  } else if (!LinksComplete()) {
    result = kBadLink;
  } else {
    switch (GetCurrentMode()) {
      case Start: result = ExecModeStart(); break;
      case Stop: result = ExecModeStop(); break;
      case IsRunning: result = ExecModeIsRunning(); break;
      case EventMsgReceived: result = ExecModeProcess(); break;
      case SendToAll: result = ExecModeSend(); break;
      case ClientInfo: result = ExecModeClientInfo(); break;
      case EventClientConnected: result = ExecModeOnClientConnect(); break;
      case EventClientDisconnected: result = ExecModeOnClientDisconnect(); break;
      case SendToClient: result = ExecModeSendToClient(); break;
    }
  }
  SetFloat(static_cast<float>(result));
  return static_cast<float>(result);
}

bool Daz_PlainLink::LinksComplete() {
  const ModeDescription* mode = GetModeDescription(GetCurrentMode());
  if (!mode) return false;
  for (unsigned i = 0; i < mode->Children.size(); ++i) {
    const GUID& type = mode->Children[i].acceptedType.typeGuid;
    // A generic link takes a child of whatever type, so only its presence is checked. A mode
    // without links, such as Stop, passes.
    if (type == HostTypes::AnyType) {
      if (!CE_IsChildLinked(i)) return false;
    } else if (!VerifyLink(i, type)) {
      return false;
    }
  }
  return true;
}

std::string Daz_PlainLink::LinkedText(unsigned link) {
  std::string text;
  CE_CopyString(text, link, true);
  return text;
}

int Daz_PlainLink::ServerState() const {
  if (!ms_server) return kNoServer;
  return ms_server->IsRunning() ? 0 : kServerNotRunning;
}

// Tests run from link to server to range, so port 80 gives 107 while the server runs and 106 when
// it does not. Unchecked, 70000 would become 70000 - 65536 = 4464.
int Daz_PlainLink::ExecModeStart() {
  float value = 0.0f;
  if (!CE_GetValue(value, 0)) return kBadLink;
  const int port = CoreFramework::FloatToInt(value);
  if (!ms_server) return kNoServer;
  if (ms_server->IsRunning()) return kAlreadyRunning;
  // Above 65535 the port would wrap onto another one.
  if (port < 1024 || port > 65535) return kBadLink;
  return ms_server->Start(port) ? 0 : kServerNotRunning;
}

int Daz_PlainLink::ExecModeStop() {
  if (ms_server) ms_server->Stop();
  return 0;
}

int Daz_PlainLink::ExecModeIsRunning() {
  if (!ms_server) return kNoServer;
  CE_SetValue(ms_server->IsRunning() ? 1 : 0, 0);
  return 0;
}

int Daz_PlainLink::ExecModeProcess() {
  if (int state = ServerState()) return state;
  // Lines that arrive while the linked channel runs wait for the next evaluation.
  size_t count = ms_server->QueuedMessages();
  std::string line;
  // If a called channel stops the server, the queue is emptied and TakeMessage ends the loop
  // before count is reached.
  for (size_t i = 0; i < count && ms_server->TakeMessage(line); ++i) {
    CE_SetString(line, 1);
    CE_CallChild(0);
  }
  return 0;
}

int Daz_PlainLink::ExecModeSend() {
  if (int state = ServerState()) return state;
  ms_server->SendToAll(LinkedText(0) + "\r\n");
  return 0;
}

int Daz_PlainLink::ExecModeClientInfo() {
  if (int state = ServerState()) return state;
  CE_SetString(ms_server->ClientInfo(), 0);
  return 0;
}

int Daz_PlainLink::ExecModeOnClientConnect() {
  if (int state = ServerState()) return state;
  std::string id;
  // Each client is announced once for the whole library: with two channels in this mode, the one
  // evaluated first takes it.
  while (ms_server->TakeUnannounced(id)) {
    CE_SetString(id, 0);
    CE_CallChild(1);
  }
  return 0;
}

int Daz_PlainLink::ExecModeOnClientDisconnect() {
  if (int state = ServerState()) return state;
  std::string id;
  while (ms_server->TakeDisconnected(id)) {
    CE_SetString(id, 0);
    CE_CallChild(1);
  }
  return 0;
}

// An id that matches no client sends nothing and still gives 0; the result tells the server's
// state, not delivery.
int Daz_PlainLink::ExecModeSendToClient() {
  if (int state = ServerState()) return state;
  ms_server->SendToClient(LinkedText(0), LinkedText(1) + "\r\n");
  return 0;
}

CHANNEL_PLUGIN_ENTRY(Daz_PlainLink, "PlainLink", Daz_PlainLink::TypeGuid(), HostTypes::Value)
