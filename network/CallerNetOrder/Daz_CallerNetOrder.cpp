/*
 * Runs one RakClient operation per call, chosen by the channel's current mode. The mode table
 * drives both the list of modes and the links declared for the current one; the code that runs a
 * mode then reads those links by number, so table and code have to change together. The client is
 * borrowed on each call from the scene's Daz_CallerNet channel. Results go to output links, to the
 * command's return value, or to both kinds of target depending on the mode.
 */
#include "Daz_CallerNetOrder.h"

#include <string>
#include <vector>

#include "Daz_CallerNet.h"
#include "NetOrderSupport.h"
#include "RakClient.h"

using namespace netorder;

namespace {

// The order of the links in a row is the numbering used below: for Connect the host is link 0, the
// ports 1 and 2, the sleep time 3 and the result 4. The first string is compared by IsCurrMode, so
// a name changed only here leaves its mode without effect.
const ModeRow kModes[] = {
    {"Undefined", "Undefined", {}},
    {"Connect", "Connect",
     {{"host", Kind::Text}, {"server port", Kind::Value}, {"client port", Kind::Value},
      {"thread sleep [ms]", Kind::Value}, {"executed ok", Kind::Value}}},
    {"Disconnect", "Disconnect", {{"block duration [ms]", Kind::Value}}},
    {"IsConnected", "Is Connected?", {{"is connected", Kind::Value}}},
    {"SetTimeOutTime", "Set Timeout Time", {{"time [ms]", Kind::Value}}},
    {"StartOccasionalPing", "Occasional Ping [start]", {}},
    {"StopOccasionalPing", "Occasional Ping [stop]", {}},
    {"GetOccasionalPing", "Occasional Ping [get status]", {{"status", Kind::Value}}},
    {"GetServerID", "Get ServerID", {{"serverID", Kind::PlayerID}}},
    {"GetPlayerID", "Get PlayerID [own]", {{"playerID", Kind::PlayerID}}},
    {"GetPlayerIndex", "Get Player Index [own]", {{"player index", Kind::Value}}},
    {"GetPlayerIndexFromID", "Get Player Index [from ID]", {{"playerID", Kind::PlayerID}, {"player index", Kind::Value}}},
    {"PlayerIDToDottedIP", "PlayerID To Dotted IP", {{"playerID", Kind::PlayerID}, {"IP", Kind::Text}}},
    {"Send", "Send", {{"packet", Kind::Packet}, {"priority", Kind::Value}, {"reliability", Kind::Value}}},
    {"SetStaticServerData", "Static Server Data [set]", {{"data", Kind::Data}}},
    {"GetStaticServerData", "Static Server Data [get]", {{"data", Kind::Data}}},
    {"SetStaticClientData", "Static Client Data [set]", {{"playerID", Kind::PlayerID}, {"data", Kind::Data}}},
    {"GetStaticClientData", "Static Client Data [get]", {{"playerID", Kind::PlayerID}, {"data", Kind::Data}}},
    {"SendStaticClientDataToServer", "Static Client Data [send to server]", {}},
    {"GetStatistics", "Get Statistics", {{"statistics", Kind::Text}}},
    {"IsPlayerIDTheSameAs", "Is PlayerID The Same As",
     {{"playerID", Kind::PlayerID}, {"playerID to compare to", Kind::PlayerID}, {"result", Kind::Value}}},
    {"IsPlayerIDTheSameAsOwnID", "Is PlayerID The Same As Own ID", {{"playerID", Kind::PlayerID}, {"result", Kind::Value}}},
    {"IsPlayerIDUNASSIGNED", "Is PlayerID UNASSIGNED", {{"playerID", Kind::PlayerID}, {"result", Kind::Value}}},
    {"SetPlayerID", "Set PlayerID", {{"source playerID", Kind::PlayerID}, {"target playerID", Kind::PlayerID}}},
    {"Ping", "Ping Unconnected System",
     {{"host", Kind::Text}, {"server port", Kind::Value}, {"client port", Kind::Value},
      {"only reply on accepting connections", Kind::Value}}},
};

// One buffer serves all instances of the command; each GetStatistics call overwrites it.
char g_statistics[8192];

}  // namespace

Daz_CallerNetOrder::Daz_CallerNetOrder() {
  CE_SetSelf(this);
  SetChannelName("CallerNetOrder");
  CCI_SetPrefix("CNO_");
  AddModes(this, kModes);
}

// The network channel is looked up by its GUID and is not a child link, so the dependency has to
// be declared explicitly.
void Daz_CallerNetOrder::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_CallerNet::TypeGuid(), list); }

// Declares links for the current mode only, starting again from a child count of 0, so the same
// link number means something else in another mode.
void Daz_CallerNetOrder::CCI_CreateChildLinks() { DeclareLinks(this, _record, kModes); }

// Shows the message and sets the return value; the caller still has to leave by itself, hence the
// "return Fail(...)" form. 105 stands for a missing player ID link and 1 for a problem with static
// data, while 0 is set on success.
void Daz_CallerNetOrder::Fail(float result, const char* message) {
  ShowDebugMessage(message, 1);
  CCI_SetReturnValue(result);
}

// Without an engine, an initialized network channel or a client, the call ends silently and the
// outputs keep their old values. The modes that work on player IDs alone come after these checks,
// so they need the client to exist too, although they do not use it.
void Daz_CallerNetOrder::CallChannel() {
  EngineInterface* engine = GetEngine();
  auto* net = engine ? LinkedChannelAs<Daz_CallerNet>(engine->FindSceneChannel(Daz_CallerNet::TypeGuid()),
                                                      Daz_CallerNet::TypeGuid())
                     : nullptr;
  if (!net || !net->IsInitialized() || IsCurrMode("Undefined")) return;
  RakClient* client = net->GetClient();
  if (!client) return;
  if (RunPlayerIdMode(this)) return;
  const bool connected = client->IsConnected();

  if (IsCurrMode("Connect")) {
    RunConnect(client);
  } else if (IsCurrMode("Disconnect")) {
    if (Daz_FloatChannel* block = Value(this, 0); block && connected) {
      // Zero, negative and not-a-number inputs all become 0 here, because a negative number cast
      // to unsigned would be a very long block. 250.9 gives 250.
      const int32_t ms = CoreFramework::FloatToInt(block->GetFloat());
      client->Disconnect(ms > 0 ? static_cast<unsigned>(ms) : 0u, 0);
    }
  } else if (IsCurrMode("IsConnected")) {
    SetValue(this, 0, connected ? 1.0f : 0.0f);
  } else if (IsCurrMode("SetTimeOutTime")) {
    if (Daz_FloatChannel* time = Value(this, 0)) client->SetTimeoutTime(CoreFramework::FloatToDword(time->GetFloat()));
  } else if (IsCurrMode("StartOccasionalPing")) {
    client->StartOccasionalPing();
  } else if (IsCurrMode("StopOccasionalPing")) {
    client->StopOccasionalPing();
  } else if (IsCurrMode("GetOccasionalPing")) {
    SetValue(this, 0, client->IsOccasionalPing() ? 1.0f : 0.0f);
  } else if (IsCurrMode("GetServerID")) {
    if (Daz_ParticipantTag* id = Tag(this, 0)) id->SetPlayerID(client->GetServerID());
  } else if (IsCurrMode("GetPlayerID")) {
    Daz_ParticipantTag* id = Tag(this, 0);
    if (!id) return Fail(105, "NoPlayerIDChildLink");
    // Without a connection the client's internal ID is given instead of the player ID.
    id->SetPlayerID(connected ? client->GetPlayerID() : client->GetInternalID());
    CCI_SetReturnValue(0);
  } else if (IsCurrMode("GetPlayerIndex")) {
    SetValue(this, 0, static_cast<float>(client->GetPlayerIndex()));
  } else if (IsCurrMode("GetPlayerIndexFromID")) {
    if (Daz_ParticipantTag* id = Tag(this, 0))
      SetValue(this, 1, static_cast<float>(client->GetIndexFromPlayerID(id->GetPlayerID())));
  } else if (IsCurrMode("PlayerIDToDottedIP")) {
    Daz_ParticipantTag* id = Tag(this, 0);
    Daz_StringChannel* ip = Text(this, 1);
    if (id && ip) ip->SetString(client->PlayerIDToDottedIP(id->GetPlayerID()));
  } else if (IsCurrMode("Send")) {
    if (connected) RunSend(client);
  } else if (IsCurrMode("SetStaticServerData") || IsCurrMode("SetStaticClientData")) {
    RunSetStaticData(client, IsCurrMode("SetStaticServerData"));
  } else if (IsCurrMode("GetStaticServerData") || IsCurrMode("GetStaticClientData")) {
    RunGetStaticData(client, IsCurrMode("GetStaticServerData"));
  } else if (IsCurrMode("SendStaticClientDataToServer")) {
    client->SendStaticClientDataToServer();
    CCI_SetReturnValue(0);
  } else if (IsCurrMode("GetStatistics")) {
    Daz_StringChannel* out = Text(this, 0);
    if (!connected || !out) return;
    if (StatisticsToString(client->GetStatistics(), g_statistics, sizeof(g_statistics), 2)) out->SetString(g_statistics);
  } else if (IsCurrMode("IsPlayerIDTheSameAsOwnID")) {
    Daz_ParticipantTag* a = Tag(this, 0);
    // The result has three values: 1 for equal, 0 for different and -1 when no player ID is
    // linked.
    SetValue(this, 1, a ? (a->GetPlayerID() == client->GetPlayerID() ? 1.0f : 0.0f) : -1.0f);
  } else if (IsCurrMode("Ping")) {
    RunPing(client);
  }
}

// An existing connection is left alone, and the result link is not written in that case. Otherwise
// link 4 gets 1 or 0; a 1 means that the attempt has started, not that the server has accepted it.
void Daz_CallerNetOrder::RunConnect(RakClient* client) {
  if (client->IsConnected()) return;
  Daz_StringChannel* host = Text(this, 0);
  // The client port is optional and stays 0 when nothing is linked; host, server port and sleep
  // time are required.
  Daz_FloatChannel *serverPort = Value(this, 1), *clientPort = Value(this, 2), *sleep = Value(this, 3);
  uint16_t sp = 0, cp = 0;
  // A port outside 0 to 65535 would reach another peer once wrapped: the attempt is invalid.
  bool valid = host && host->GetString() && serverPort && sleep && ToWord(serverPort->GetFloat(), sp) &&
               (!clientPort || ToWord(clientPort->GetFloat(), cp));
  // Connect is reached only if valid is true, which also guards the pointers used in its
  // arguments. A server port of 70000 fails in ToWord, so nothing is sent and the result is 0.
  bool ok = valid && client->Connect(host->GetString(), sp, cp, 0, CoreFramework::FloatToInt(sleep->GetFloat()));
  SetValue(this, 4, ok ? 1.0f : 0.0f);
}

void Daz_CallerNetOrder::RunSend(RakClient* client) {
  Daz_Datagram* packet = PacketOf(this, 0);
  Daz_FloatChannel *priority = Value(this, 1), *reliability = Value(this, 2);
  if (!packet || !priority || !reliability || packet->BitStream().GetNumberOfBytesUsed() == 0) return;
  // Clamping keeps the casts within the range passed on: a priority of 0 is sent as 1 and 7.9 as
  // 3, a reliability of -2 as 0.
  client->Send(&packet->BitStream(), static_cast<PacketPriority>(Clamped(priority->GetFloat(), 1, 3)),
               static_cast<PacketReliability>(Clamped(reliability->GetFloat(), 0, 4)), 0);
}

void Daz_CallerNetOrder::RunSetStaticData(RakClient* client, bool server) {
  Daz_ParticipantTag* id = server ? nullptr : Tag(this, 0);
  if (!server && !id) return Fail(105, "NoPlayerIDChildLink");
  // For a client the list is link 1, because link 0 holds the player ID. A value and the text "ab"
  // give 4 + 4 + 3 = 11 bytes. The block stays empty if the list has no value or text child, and
  // the data set earlier is then kept.
  const std::vector<unsigned char> block = BuildStaticData(this, server ? 0 : 1, false);
  if (block.empty()) return Fail(1, "NoStaticDataToSet");
  const char* bytes = reinterpret_cast<const char*>(block.data());
  if (server)
    client->SetStaticServerData(bytes, static_cast<int>(block.size()));
  else
    client->SetStaticClientData(id->GetPlayerID(), bytes, static_cast<int>(block.size()));
  CCI_SetReturnValue(0);
}

// Reads a block back into the linked children. The block carries no type marks, so the list must
// have the same types in the same order as the list it was built from.
void Daz_CallerNetOrder::RunGetStaticData(RakClient* client, bool server) {
  Daz_ParticipantTag* id = server ? nullptr : Tag(this, 0);
  if (!server && !id) return Fail(105, "NoPlayerIDChildLink");
  RakNet::BitStream* data = server ? client->GetStaticServerData() : client->GetStaticClientData(id->GetPlayerID());
  if (!data) return Fail(1, "NoStaticDataFound");
  if (data->GetNumberOfBitsUsed() == 0) return Fail(1, "StaticDataTooShort.ProbablyNotSet");
  // The stream is the client's own and may have been read before, so reading has to start again at
  // the front.
  data->SetReadOffset(0);
  const std::vector<R3o_Channel*> children = ListChildren(this, server ? 0 : 1);
  for (size_t position = 0; position < children.size(); ++position) {
    // Children of other types take nothing from the block, just as BuildStaticData writes nothing
    // for them.
    R3o_Channel* child = children[position];
    // A block that ends before the list leaves the remaining children as they are.
    if (auto* v = LinkedChannelAs<Daz_FloatChannel>(child, HostTypes::Value)) {
      float f = 0;
      if (!data->Read(f)) break;
      v->SetFloat(f);
    } else if (auto* t = LinkedChannelAs<Daz_StringChannel>(child, HostTypes::Text)) {
      int32_t length = 0;
      if (!data->Read(length)) break;
      // Even an empty text is written with length 1 for its terminator; 0 comes from the server
      // variant for a channel without text. Children before this position have already been
      // changed when the call aborts.
      if (length == 0)
        return Fail(1, FormatString("Link[%02d].Text.ZeroLengthInBitStream.Aborting...", static_cast<int>(position)));
      // A hostile block must not allocate more than it holds.
      if (length < 0 || static_cast<uint32_t>(length) > data->GetNumberOfUnreadBits() / 8u)
        return Fail(1, FormatString("Link[%02d].Text.LengthOutOfRange.Aborting...", static_cast<int>(position)));
      // The extra zero byte ends the string even if the block's text has no terminator of its own.
      std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
      data->Read(text.data(), static_cast<unsigned int>(length));
      t->SetString(text.data());
    }
  }
  CCI_SetReturnValue(0);
}

// Unlike RunConnect this needs the client port as well, and it gives up without any report if an
// input is missing or a port is out of range.
void Daz_CallerNetOrder::RunPing(RakClient* client) {
  Daz_StringChannel* host = Text(this, 0);
  Daz_FloatChannel *serverPort = Value(this, 1), *clientPort = Value(this, 2), *only = Value(this, 3);
  uint16_t sp = 0, cp = 0;
  if (!host || !host->GetString() || !serverPort || !clientPort) return;
  if (!ToWord(serverPort->GetFloat(), sp) || !ToWord(clientPort->GetFloat(), cp)) return;
  // The last argument is false only for a linked value below 1; with no link it is true.
  client->PingServer(host->GetString(), sp, cp, !(only && only->GetFloat() < 1.0f));
}

CHANNEL_PLUGIN_ENTRY(Daz_CallerNetOrder, "CallerNetOrder", Daz_CallerNetOrder::TypeGuid(), HostTypes::Value)
