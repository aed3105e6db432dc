/*
 * Drives a list of servers from the host's regular call. The first call adds one server; that call
 * and the later ones empty each server's queue in turn, offering every packet to the linked
 * handlers.
 */
#include "Daz_HostNet.h"

#include "Daz_DatagramSink.h"
#include "NetEngineLinks.h"

Daz_HostNet::Daz_HostNet() {
  SetChannelName("HostNet");
  DeclareHandlerLink(this);
}

Daz_HostNet::~Daz_HostNet() = default;

void Daz_HostNet::CallChannel() {
  if (!_initialized) {
    _initialized = 1;
    AddNewServer();
  }
  for (auto& server : _servers)
    while (Packet* packet = server->Receive()) {
      ForEachHandler(this, [&](Daz_DatagramSink* handler) { handler->HandlePacket(server.get(), nullptr, packet); });
      // Released only after the last handler has seen it; a handler that needs the data later must
      // copy it.
      server->DeallocatePacket(packet);
    }
}

RakServerInterface* Daz_HostNet::GetServer(int index) {
  return index >= 0 && index < GetServers() ? _servers[static_cast<size_t>(index)].get() : nullptr;
}

int Daz_HostNet::AddNewServer() {
  if (GetServers() >= kMaxServers) return 1;
  _servers.emplace_back(new RakServerInterface);
  return 0;
}

void Daz_HostNet::RemoveServer(int index) {
  if (!GetServer(index)) return;
  // Disconnected first, because the erase destroys the server.
  _servers[static_cast<size_t>(index)]->Disconnect(0);
  _servers.erase(_servers.begin() + index);
}

CHANNEL_PLUGIN_ENTRY_EX(Daz_HostNet, "HostNet", Daz_HostNet::TypeGuid(), Daz_HostNet::TypeGuid(), 7, 1)
