/*
 * Runs one command on a network server of the scene, chosen by the current mode. CallChannel works
 * in stages: first the modes that need no server, then those that need only the scene's
 * Daz_HostNet, and last, through RunOnServer, those that act on the server picked by the index
 * link. The mode table declares the links, and the code addresses them by their position in it, so
 * table and code must change together. A missing link or a refused value usually ends the command
 * without any effect.
 */
#include "Daz_HostNetOrder.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Daz_HostNet.h"
#include "NetOrderSupport.h"
#include "RakServerInterface.h"

using namespace netorder;

namespace {

constexpr LinkRow kIdx = {"server index", Kind::Value};
constexpr LinkRow kPlayer = {"playerID", Kind::PlayerID};

// Each row holds the mode's name, its description and its links. The name must match the text
// given to IsCurrMode, and a link's place in the row is the number passed to Value, Tag, Text or
// PacketOf. The server index is not first everywhere: where it stands last or is absent, the mode
// has to be handled before CallChannel reads link 0 as an index.
const ModeRow kModes[] = {
    {"Undefined", "Undefined", {}},
    {"Start", "Start",
     {kIdx, {"allowed players", Kind::Value}, {"thread sleep [miliseconds]", Kind::Value}, {"port", Kind::Value}}},
    {"Disconnect", "Disconnect", {kIdx, {"block duration [miliseconds]", Kind::Value}}},
    {"IsServerActive?", "Is Server Active?", {kIdx, {"is active? [0|1]", Kind::Value}}},
    {"GetAllowedPlayers", "Get Allowed Players", {kIdx, {"allowed players", Kind::Value}}},
    {"SetAllowedPlayers", "Set Allowed Players", {kIdx, {"allowed players", Kind::Value}}},
    {"IsActivePlayerID?", "Is Active PlayerID?", {kIdx, kPlayer, {"is active? [0|1]", Kind::Value}}},
    {"GetConnectedPlayers", "Get Connected Players", {kIdx, {"connected players", Kind::Value}}},
    {"SetTimeoutTime", "Set Timeout Time", {kIdx, {"time [miliseconds]", Kind::Value}, kPlayer}},
    {"Kick", "Kick", {kIdx, kPlayer}},
    {"StartOccasionalPing", "Occasional Ping [start]", {kIdx}},
    {"StopOccasionalPing", "Occasional Ping [stop]", {kIdx}},
    {"GetOccasionalPing", "Occasional Ping [get status]", {kIdx, {"is active? [0|1]", Kind::Value}}},
    {"AddToBanList", "Add To Ban List", {kIdx, {"IP address", Kind::Text}}},
    {"RemoveFromBanList", "Remove From Ban List", {kIdx, {"IP address", Kind::Text}}},
    {"ClearBanList", "Clear Ban List", {kIdx}},
    {"IsBanned?", "Is Banned?", {kIdx, {"IP address", Kind::Text}, {"is banned? [0|1]", Kind::Value}}},
    {"GetIndexFromPlayerID", "Get Index From PlayerID", {kIdx, kPlayer, {"player index", Kind::Value}}},
    {"GetPlayerIDFromIndex", "Get PlayerID From Index", {kIdx, {"player index", Kind::Value}, kPlayer}},
    {"PlayerIDToDottedIP", "PlayerID To Dotted IP", {kPlayer, {"IP address", Kind::Text}, kIdx}},
    {"Send", "Send",
     {kIdx, {"packet", Kind::Packet}, {"priority", Kind::Value}, {"destination playerID", Kind::PlayerID},
      {"broadcast", Kind::Value}, {"reliability", Kind::Value}}},
    {"GetServers", "Get Number Of Servers", {{"number of servers", Kind::Value}}},
    {"AddServer", "Add Server", {{"added server index", Kind::Value}}},
    {"RemoveServer", "Remove Server", {kIdx}},
    {"SetStaticServerData", "Static Server Data [set]", {kIdx, {"data", Kind::Data}}},
    {"GetStaticServerData", "Static Server Data [get]", {kIdx, {"data", Kind::Data}}},
    {"SendStaticServerDataToClient", "Static Server Data [send to client]", {kIdx, kPlayer}},
    {"SetStaticClientData", "Static Client Data [set]", {kIdx, kPlayer, {"data", Kind::Data}}},
    {"GetStaticClientData", "Static Client Data [get]", {kIdx, kPlayer, {"data", Kind::Data}}},
    {"ChangeStaticClientData", "Static Client Data [change]",
     {kIdx, {"playerID with changed data", Kind::PlayerID}, {"playerID to send data to", Kind::PlayerID}}},
    {"GetInternalID", "Get Internal ServerID", {kIdx, {"internal server playerID", Kind::PlayerID}}},
    {"GetStatistics", "Get Statistics [own]", {kIdx, {"statistics", Kind::Text}}},
    {"GetStatisticsClient", "Get Statistics [client]", {kIdx, kPlayer, {"statistics", Kind::Text}}},
    {"IsPlayerIDTheSameAs", "Is PlayerID The Same As",
     {kPlayer, {"playerID to compare to", Kind::PlayerID}, {"result", Kind::Value}, kIdx}},
    {"IsPlayerIDUNASSIGNED", "Is PlayerID UNASSIGNED", {kPlayer, {"result", Kind::Value}, kIdx}},
    {"SetPlayerID", "Set PlayerID", {{"source playerID", Kind::PlayerID}, {"target playerID", Kind::PlayerID}, kIdx}},
    {"SetOfflinePingResponse", "Set Offline Ping Reponse", {kIdx, {"data", Kind::Packet}}},
};

// The deliverable's own buffers for the texts it hands out.
char g_dotted[32];
// Static storage, so the text stays in place after the call; the next statistics command
// overwrites it.
char g_statistics[8192];
// Upper limit for a text length found in a static data block, checked before memory is taken for
// it.
constexpr int32_t kMaxStaticText = 1000000;

}  // namespace

Daz_HostNetOrder::Daz_HostNetOrder() {
  CE_SetSelf(this);
  SetChannelName("HostNetOrder");
  CCI_SetPrefix("HNO_");
  AddModes(this, kModes);
}

// CallChannel looks for a channel of this type in the scene, so its type is named as a dependency
// here.
void Daz_HostNetOrder::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_HostNet::TypeGuid(), list); }

void Daz_HostNetOrder::CCI_CreateChildLinks() { DeclareLinks(this, _record, kModes); }

// True means that the mode has been dealt with. CallChannel then stops before it looks for a
// Daz_HostNet, so such a mode also works in a scene without one.
bool Daz_HostNetOrder::RunWithoutServer() { return RunPlayerIdMode(this); }

// The order of the tests is part of the logic. Modes whose link 0 is not a server index come
// before the index is read; otherwise a result channel or a player id would be taken for one.
void Daz_HostNetOrder::CallChannel() {
  if (IsCurrMode("Undefined") || RunWithoutServer()) return;
  EngineInterface* engine = GetEngine();
  // The server channel is found by type in the scene and not through a link, so no mode has a link
  // for it.
  auto* net = engine ? LinkedChannelAs<Daz_HostNet>(engine->FindSceneChannel(Daz_HostNet::TypeGuid()),
                                                    Daz_HostNet::TypeGuid())
                     : nullptr;
  if (!net || !net->IsInitialized()) return;
  if (IsCurrMode("AddServer")) {
    // The new server is the last one, so its index is the count less one: with 3 servers
    // afterwards the result is 2. A failed creation gives -1.
    SetValue(this, 0, net->AddNewServer() == 0 ? static_cast<float>(net->GetServers() - 1) : -1.0f);
    return;
  }
  if (IsCurrMode("PlayerIDToDottedIP")) {
    Daz_ParticipantTag* id = Tag(this, 0);
    Daz_StringChannel* ip = Text(this, 1);
    if (!id || !ip) return;
    // A local copy, so that the pointer below refers to memory that stays put. The address is
    // printed in memory order, byte by byte, without converting it to a number.
    const PlayerID p = id->GetPlayerID();
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&p.binaryAddress);
    // The longest text is four three-digit numbers, three dots, a colon and a five-digit port, 21
    // characters, so the buffer of 32 holds it with its closing zero.
    std::snprintf(g_dotted, sizeof(g_dotted), "%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3], p.port);
    ip->SetString(g_dotted);
    return;
  }
  Daz_FloatChannel* first = Value(this, 0);
  if (!first) return;
  // Link 0 is the output in this mode; its old content must not be checked as an index.
  if (IsCurrMode("GetServers")) {
    first->SetFloat(static_cast<float>(net->GetServers()));
    return;
  }
  const int32_t index = CoreFramework::FloatToInt(first->GetFloat());
  // With 2 servers only 0 and 1 pass. With none the upper limit is -1, so every index is refused.
  if (index < 0 || index > net->GetServers() - 1) return;
  // Removal works on the index alone and therefore comes before the server is fetched.
  if (IsCurrMode("RemoveServer")) {
    net->RemoveServer(index);
    return;
  }
  if (RakServerInterface* server = net->GetServer(index)) RunOnServer(server);
}

// Expects a server that is not null. The branches exclude each other, and each checks the links it
// needs before it calls the server, so an incomplete command changes nothing.
void Daz_HostNetOrder::RunOnServer(RakServerInterface* server) {
  Daz_ParticipantTag* player = nullptr;
  if (IsCurrMode("Start")) {
    RunStart(server);
  } else if (IsCurrMode("Disconnect")) {
    if (Daz_FloatChannel* block = Value(this, 1)) {
      const int32_t ms = CoreFramework::FloatToInt(block->GetFloat());
      // A negative duration counts as 0; cast directly, -5 would become a block of 4294967291.
      server->Disconnect(ms > 0 ? static_cast<unsigned>(ms) : 0u, 0);
    }
  } else if (IsCurrMode("IsServerActive?")) {
    SetValue(this, 1, server->IsActive() ? 1.0f : 0.0f);
  } else if (IsCurrMode("GetAllowedPlayers")) {
    SetValue(this, 1, server->GetAllowedPlayers());
  } else if (IsCurrMode("SetAllowedPlayers")) {
    uint16_t allowed = 0;
    // 65536 would wrap to 0: refused.
    if (Daz_FloatChannel* v = Value(this, 1); v && ToWord(v->GetFloat(), allowed)) server->SetAllowedPlayers(allowed);
  } else if (IsCurrMode("IsActivePlayerID?")) {
    // The single equals sign is intended: the tag is fetched and tested in one step, here and in
    // the branches below.
    if ((player = Tag(this, 1))) SetValue(this, 2, server->IsActivePlayerID(player->GetPlayerID()) ? 1.0f : 0.0f);
  } else if (IsCurrMode("GetConnectedPlayers")) {
    SetValue(this, 1, server->GetConnectedPlayers());
  } else if (IsCurrMode("SetTimeoutTime")) {
    Daz_FloatChannel* time = Value(this, 1);
    if (time && (player = Tag(this, 2)))
      server->SetTimeoutTime(CoreFramework::FloatToDword(time->GetFloat()), player->GetPlayerID());
  } else if (IsCurrMode("Kick")) {
    // The unassigned id stands for no player, so it is not passed on as one to remove.
    if ((player = Tag(this, 1)) && player->GetPlayerID() != UNASSIGNED_PLAYER_ID) server->Kick(player->GetPlayerID());
  } else if (IsCurrMode("StartOccasionalPing")) {
    server->StartOccasionalPing();
  } else if (IsCurrMode("StopOccasionalPing")) {
    server->StopOccasionalPing();
  } else if (IsCurrMode("GetOccasionalPing")) {
    SetValue(this, 1, server->IsOccasionalPing() ? 1.0f : 0.0f);
  } else if (IsCurrMode("AddToBanList") || IsCurrMode("RemoveFromBanList") || IsCurrMode("IsBanned?")) {
    // The three modes share the address at link 1; only the query has a result link behind it.
    Daz_StringChannel* ip = Text(this, 1);
    const char* text = ip ? ip->GetString() : nullptr;
    if (!text) return;
    if (IsCurrMode("AddToBanList"))
      server->AddToBanList(text);
    else if (IsCurrMode("RemoveFromBanList"))
      server->RemoveFromBanList(text);
    else if (Value(this, 2))
      SetValue(this, 2, server->IsBanned(text) ? 1.0f : 0.0f);
  } else if (IsCurrMode("ClearBanList")) {
    server->ClearBanList();
  } else if (IsCurrMode("GetIndexFromPlayerID")) {
    if ((player = Tag(this, 1))) SetValue(this, 2, static_cast<float>(server->GetIndexFromPlayerID(player->GetPlayerID())));
  } else if (IsCurrMode("GetPlayerIDFromIndex")) {
    Daz_FloatChannel* playerIndex = Value(this, 1);
    if (playerIndex && (player = Tag(this, 2)))
      player->SetPlayerID(server->GetPlayerIDFromIndex(CoreFramework::FloatToInt(playerIndex->GetFloat())));
  } else if (IsCurrMode("Send")) {
    RunSend(server);
  } else if (IsCurrMode("GetInternalID")) {
    if ((player = Tag(this, 1))) player->SetPlayerID(server->GetInternalID());
  } else if (IsCurrMode("GetStatistics") || IsCurrMode("GetStatisticsClient")) {
    // The own statistics have their text at link 1 and are asked for with the unassigned id. For a
    // client the player takes link 1 and the text moves to link 2.
    const bool own = IsCurrMode("GetStatistics");
    player = own ? nullptr : Tag(this, 1);
    Daz_StringChannel* out = Text(this, own ? 1 : 2);
    if (!out || (!own && !player)) return;
    RakNetStatistics* stats = server->GetStatistics(own ? UNASSIGNED_PLAYER_ID : player->GetPlayerID());
    // The text channel changes only when statistics exist and were turned into text; otherwise it
    // keeps its former content.
    if (stats && StatisticsToString(stats, g_statistics, sizeof(g_statistics), 2)) out->SetString(g_statistics);
  } else if (IsCurrMode("ChangeStaticClientData")) {
    Daz_ParticipantTag *changed = Tag(this, 1), *to = Tag(this, 2);
    if (changed && to) server->ChangeStaticClientData(changed->GetPlayerID(), to->GetPlayerID());
  } else if (IsCurrMode("SendStaticServerDataToClient")) {
    if ((player = Tag(this, 1))) server->SendStaticServerDataToClient(player->GetPlayerID());
  } else if (IsCurrMode("SetStaticServerData") || IsCurrMode("SetStaticClientData")) {
    const bool ofServer = IsCurrMode("SetStaticServerData");
    // For client data link 1 names the player and the list follows at link 2. For server data
    // there is no player and the list is at link 1.
    player = ofServer ? nullptr : Tag(this, 1);
    if (!ofServer && !player) return;
    const std::vector<unsigned char> block = BuildStaticData(this, ofServer ? 1 : 2, true);
    // An empty block is not handed over, so the data set earlier stays in force.
    if (block.empty()) return;
    const char* bytes = reinterpret_cast<const char*>(block.data());
    if (ofServer)
      server->SetStaticServerData(bytes, static_cast<int>(block.size()));
    else
      server->SetStaticClientData(player->GetPlayerID(), bytes, static_cast<int>(block.size()));
  } else if (IsCurrMode("GetStaticServerData") || IsCurrMode("GetStaticClientData")) {
    RunGetStaticData(server, IsCurrMode("GetStaticServerData"));
  } else if (IsCurrMode("SetOfflinePingResponse")) {
    RunOfflineResponse(server);
  }
}

// A running server is left alone, so a new port or player count takes effect only after it has
// been disconnected.
void Daz_HostNetOrder::RunStart(RakServerInterface* server) {
  if (server->IsActive()) return;
  Daz_FloatChannel *allowed = Value(this, 1), *sleep = Value(this, 2), *port = Value(this, 3);
  if (!allowed || !sleep || !port) return;
  const float a = allowed->GetFloat(), t = sleep->GetFloat(), p = port->GetFloat();
  // Written as negated comparisons so that a value that is not a number is refused as well: each
  // comparison with it is false. A port of 0.5 fails here too.
  if (!(a >= 1.0f) || !(t >= 0.0f) || !(p >= 1.0f)) return;
  uint16_t players = 0, listen = 0;
  // Above 65535 a count or port would wrap: not started.
  if (!ToWord(a, players) || !ToWord(p, listen)) return;
  server->Start(players, 0, CoreFramework::FloatToInt(t), listen, nullptr);
}

// Sends only from a running server and only when all five links behind the index are filled.
void Daz_HostNetOrder::RunSend(RakServerInterface* server) {
  if (!server->IsActive()) return;
  Daz_Datagram* packet = PacketOf(this, 1);
  // The numbers skip 3 because the destination player stands between priority and broadcast in the
  // mode table.
  Daz_FloatChannel *priority = Value(this, 2), *broadcast = Value(this, 4), *reliability = Value(this, 5);
  Daz_ParticipantTag* to = Tag(this, 3);
  if (!packet || !priority || !to || !broadcast || !reliability) return;
  // A packet without content is not sent.
  if (packet->BitStream().GetNumberOfBytesUsed() == 0) return;
  // Priority and reliability are forced into their ranges before the cast to the library's types:
  // priority 0 becomes 1 and 7 becomes 3, reliability 9 becomes 4. A broadcast value above 0 means
  // yes.
  server->Send(&packet->BitStream(), static_cast<PacketPriority>(Clamped(priority->GetFloat(), 1, 3)),
               static_cast<PacketReliability>(Clamped(reliability->GetFloat(), 0, 4)), 0, to->GetPlayerID(),
               broadcast->GetFloat() > 0.0f);
}

// Three outcomes have nothing to read. No players or an inactive server (client data only) and an
// empty block give the return value 1 and leave the children alone; a missing block puts markers
// into them.
void Daz_HostNetOrder::RunGetStaticData(RakServerInterface* server, bool ofServer) {
  RakNet::BitStream* data = nullptr;
  if (ofServer) {
    data = server->GetStaticServerData();
  } else {
    if (!server->IsActive() || server->GetConnectedPlayers() == 0) {
      CCI_SetReturnValue(1);
      return;
    }
    Daz_ParticipantTag* player = Tag(this, 1);
    if (!player) return;
    data = server->GetStaticClientData(player->GetPlayerID());
  }
  const std::vector<R3o_Channel*> children = ListChildren(this, ofServer ? 1 : 2);
  if (!data) {
    // The marker a scene may test for: there was nothing to read.
    for (R3o_Channel* child : children) {
      // Only values and texts get a marker; children of other kinds are passed over, here and in
      // the reading loop below.
      if (auto* v = LinkedChannelAs<Daz_FloatChannel>(child, HostTypes::Value))
        v->SetFloat(-1.0f);
      else if (auto* t = LinkedChannelAs<Daz_StringChannel>(child, HostTypes::Text))
        t->SetString("FAKEDATA");
    }
    return;
  }
  if (data->GetNumberOfBitsUsed() == 0) {
    CCI_SetReturnValue(1);
    return;
  }
  // The block belongs to the server and remembers how far it was read. Without going back to the
  // start, a second command would continue where the first one stopped.
  data->SetReadOffset(0);
  for (R3o_Channel* child : children) {
    // A block that ends before the list leaves the remaining children as they are.
    if (auto* v = LinkedChannelAs<Daz_FloatChannel>(child, HostTypes::Value)) {
      // Read into a local first, so that a failed read does not touch the child.
      float f = 0;
      if (!data->Read(f)) return;
      v->SetFloat(f);
    } else if (auto* t = LinkedChannelAs<Daz_StringChannel>(child, HostTypes::Text)) {
      // A text is stored as a 32-bit length followed by that many bytes.
      int32_t length = 0;
      if (!data->Read(length)) return;
      // A length outside 1 to 1000000 leaves this text as it is, and the next child reads on right
      // behind the length field.
      if (length < 1 || length > kMaxStaticText) continue;
      // Compared in whole bytes and before memory is taken: a length of 10 with 72 bits left, 9
      // bytes, ends the reading.
      if (static_cast<uint32_t>(length) > data->GetNumberOfUnreadBits() / 8u) return;
      // One byte more than the length, already 0, closes the text even if the stored bytes have no
      // zero at their end.
      std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
      data->Read(text.data(), static_cast<unsigned int>(length));
      t->SetString(text.data());
    }
  }
}

// Without a linked packet the command clears the response instead of being ignored.
void Daz_HostNetOrder::RunOfflineResponse(RakServerInterface* server) {
  Daz_Datagram* packet = PacketOf(this, 1);
  if (!packet) {
    server->SetOfflinePingResponse(nullptr, 0);
    return;
  }
  RakNet::BitStream& stream = packet->BitStream();
  const uint32_t n = stream.GetNumberOfBytesUsed();
  // One byte longer than the packet and filled with 0, so the data always ends in a zero and the
  // pointer is valid even for an empty packet.
  std::vector<char> bytes(static_cast<size_t>(n) + 1, '\0');
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char b = 0;  // missing bytes stay 0
    stream.Read(b);
    bytes[i] = static_cast<char>(b);
  }
  // The closing zero is counted in the length: 4 packet bytes make a response of 5.
  server->SetOfflinePingResponse(bytes.data(), n + 1);
}

CHANNEL_PLUGIN_ENTRY(Daz_HostNetOrder, "HostNetOrder", Daz_HostNetOrder::TypeGuid(), HostTypes::Value)
