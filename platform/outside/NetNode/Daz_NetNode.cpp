/*
 * Keeps one network endpoint, client or server, and a list of the systems connected to it. The
 * first CallChannel starts the endpoint from the links; that call and later ones drain its
 * packets, and arrivals and losses update the list. GetSystemAddressFromIndex reads the list as
 * the last drain left it.
 */
#include "Daz_NetNode.h"

#include <algorithm>

#include "Defines/FloatToInt.h"
#include "RakClient.h"
#include "RakServerInterface.h"
#include "Shared.Zurad.h"

namespace {

SystemAddress ToSystemAddress(PlayerID id) { return SystemAddress{id.binaryAddress, id.port}; }

// A port from a linked value: refused outside 0 to 65535.
bool LinkedPort(R3o_Channel* link, uint16_t& port) {
  // A false return leaves port untouched and covers a missing link as well as a number out of
  // range, so Start treats both alike.
  auto* value = LinkedChannelAs<Daz_FloatChannel>(link, HostTypes::Value);
  if (!value) return false;
  const int32_t v = CoreFramework::FloatToInt(value->GetFloat());
  if (v < 0 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

Daz_NetNode::Daz_NetNode() {
  SetChannelName("NetNode");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Port", "Value", HostTypes::Value, kPort), kPort);
  SetChildCreateType(LinkRecordFor("Remote host", "Text", HostTypes::Text, kRemoteHost), kRemoteHost);
  SetChildCreateType(LinkRecordFor("Remote port", "Value", HostTypes::Value, kRemotePort), kRemotePort);
  SetChildCreateType(LinkRecordFor("Incoming password", "Text", HostTypes::Text, kIncomingPassword), kIncomingPassword);
}

Daz_NetNode::~Daz_NetNode() = default;

void Daz_NetNode::Start() {
  // Set before the links are looked at, so a start that finds them incomplete is not tried again
  // on a later call.
  _started = true;
  uint16_t port = 0, remotePort = 0;
  const bool hasPort = LinkedPort(GetChild(kPort), port);
  auto* host = LinkedChannelAs<Daz_StringChannel>(GetChild(kRemoteHost), HostTypes::Text);
  if (LinkedPort(GetChild(kRemotePort), remotePort)) {
    // A valid remote port commits to the client role: without a host text nothing is started, even
    // when "Port" could be listened on.
    if (!host || !host->GetString()) return;
    _client.reset(new RakClient);
    _client->Connect(host->GetString(), remotePort, hasPort ? port : 0, 0, 1);
  } else if (hasPort && port != 0) {
    _server.reset(new RakServerInterface);
    _server->Start(32, 0, 1, port);
  }
}

void Daz_NetNode::Connected(PlayerID id) { _connected.push_back(ToSystemAddress(id)); }

void Daz_NetNode::Gone(PlayerID id) {
  const SystemAddress a = ToSystemAddress(id);
  // Erasing closes the gap and keeps the order: when index 0 of three leaves, the old 1 and 2
  // become 0 and 1.
  _connected.erase(std::remove(_connected.begin(), _connected.end(), a), _connected.end());
}

void Daz_NetNode::CallChannel() {
  if (!_started) Start();
  auto service = [this](auto& endpoint, unsigned char arrived) {
    if (!endpoint) return;
    while (Packet* p = endpoint->Receive()) {
      // An empty packet has no first byte to read, so it counts as id 0.
      const unsigned char id = p->length ? p->data[0] : 0;
      if (id == arrived)
        Connected(p->playerId);
      else if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST)
        Gone(p->playerId);
      // The packet goes back to the endpoint that gave it, after its playerId has been used.
      endpoint->DeallocatePacket(p);
    }
  };
  service(_server, ID_NEW_INCOMING_CONNECTION);
  // A client learns of its connection by another message id than a server, so its list holds the
  // host it reached.
  service(_client, ID_CONNECTION_REQUEST_ACCEPTED);
}

boost::shared_ptr<SystemAddress> Daz_NetNode::GetSystemAddressFromIndex(int index) {
  if (index < 0 || static_cast<size_t>(index) >= _connected.size()) return boost::shared_ptr<SystemAddress>();
  // The caller gets its own copy, which stays valid when the list changes.
  return boost::shared_ptr<SystemAddress>(new SystemAddress(_connected[static_cast<size_t>(index)]));
}

std::string Daz_NetNode::GetIncomingPassword() {
  auto* text = LinkedChannelAs<Daz_StringChannel>(GetChild(kIncomingPassword), HostTypes::Text);
  const char* password = text ? text->GetString() : nullptr;
  return password ? password : "";
}

CHANNEL_PLUGIN_ENTRY(Daz_NetNode, "NetNode", Daz_NetNode::TypeGuid(), Daz_NetNode::TypeGuid())
