/*
 * Keeps a peer address and, while details are on, copies it to a text and a value child each time
 * it is stored. Stores pass through SetPlayerID, which the pin blocks, and end in SetDetails,
 * which writes to the links that CreateChildLinks has built. Saving writes the two switches as
 * 4-byte blocks, and loading reads them back before it builds the links.
 */
#include "Daz_ParticipantTag.h"

#include <arpa/inet.h>

#include <cstring>

#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"

namespace {

// The dotted address, built in one buffer of the library and used within the call.
char g_dotted[INET_ADDRSTRLEN];

// Gives false and leaves value as it was when the tag is absent, its block is not 4 bytes, or the
// copy fails. Bytes are joined lowest first, so 01 00 00 00 gives 1 on any host.
bool ReadFlag(R3oFileLoader& loader, const char* tag, int& value) {
  if (!loader.GetInfoIfTag(tag)) return false;
  if (loader.GetSizeDataBlock() != 4) {
    loader.SkipCurrentTag();
    return false;
  }
  uint8_t b[4];
  if (!loader.CopyTagDataToPointer(b)) return false;
  value = static_cast<int>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

bool SaveFlag(R3oFileSaver& saver, const char* tag, int value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return saver.SaveTag(tag) && saver.SaveBlockSize(4) && saver.SaveDataToFile(b, 4);
}

}  // namespace

Daz_ParticipantTag::Daz_ParticipantTag() {
  SetChannelName("ParticipantTag");
  CreateChildLinks();
}

void Daz_ParticipantTag::SetPlayerID(PlayerID id) {
  if (_unassigned) return;
  _playerId = id;
  SetDetails();
}

void Daz_ParticipantTag::SetDetailsOn(int on) {
  if (on == _detailsOn) return;
  _detailsOn = on;
  CreateChildLinks();
}

// The address is written directly, as SetPlayerID would return at once with the pin already set.
// Unpinning restores no earlier address.
void Daz_ParticipantTag::SetUnassigned(int on) {
  if (on == _unassigned) return;
  _unassigned = on;
  if (on) {
    SetChannelName("UNASSIGNED_ParticipantTag");
    _playerId = UNASSIGNED_PLAYER_ID;
    SetDetails();
  } else {
    SetChannelName("ParticipantTag");
  }
}

void Daz_ParticipantTag::CreateChildLinks() {
  // The infos are collected before the count goes to 0, so a rebuild with details still on hands
  // the linked children back to links 0 and 1.
  ChildInfo* kept[10] = {};
  for (int i = 0; i < 10 && i < GetChildCount(); ++i) kept[i] = GetChildInfo(i);
  SetChildCreationCount(0);
  if (!_detailsOn) return;
  ChildCreation address = LinkRecordFor("address", "Text", HostTypes::Text, 0);
  ChildCreation port = LinkRecordFor("port", "Value", HostTypes::Value, 1);
  for (int i = 0; i < 2; ++i) {
    ChildCreation& link = i == 0 ? address : port;
    link.existingInfo = kept[i];
    link.hasExistingInfo = kept[i] != nullptr;
    SetChildCreateType(link, i);
  }
}

// A link that is empty or holds another type is passed over.
void Daz_ParticipantTag::SetDetails() {
  if (!_detailsOn) return;
  if (auto* text = LinkedChannelAs<Daz_StringChannel>(GetChild(0), HostTypes::Text)) {
    in_addr a;
    a.s_addr = _playerId.binaryAddress;
    if (inet_ntop(AF_INET, &a, g_dotted, sizeof(g_dotted))) text->SetString(g_dotted);
  }
  if (auto* value = LinkedChannelAs<Daz_FloatChannel>(GetChild(1), HostTypes::Value))
    value->SetFloat(static_cast<float>(_playerId.port));
}

bool Daz_ParticipantTag::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  return SaveFlag(saver, "DON", _detailsOn) && SaveFlag(saver, "UPID", _unassigned);
}

bool Daz_ParticipantTag::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  // Older files hold only the details switch, under another tag.
  if (!ReadFlag(loader, "DETAILSON", _detailsOn)) {
    ReadFlag(loader, "DON", _detailsOn);
    ReadFlag(loader, "UPID", _unassigned);
  }
  // Built last, since the number of links depends on the switch just read.
  CreateChildLinks();
  return true;
}

CHANNEL_PLUGIN_ENTRY(Daz_ParticipantTag, "ParticipantTag", Daz_ParticipantTag::TypeGuid(),
                     Daz_ParticipantTag::TypeGuid())
