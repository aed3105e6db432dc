// What the client and server command channels share: their mode tables and link
// declarations, typed access to linked channels, the checked number conversions and the
// static data blocks.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Daz_Datagram.h"
#include "Daz_ParticipantTag.h"
#include "Defines/FloatToInt.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "VaraRavu.h"

namespace netorder {

enum class Kind { Value, Text, PlayerID, Packet, Data };

struct LinkRow {
  const char* name;
  Kind kind;
};

struct ModeRow {
  const char* name;
  const char* desc;
  std::initializer_list<LinkRow> links;
};

// Adds every mode of the table, in order.
template <class Channel, size_t N>
void AddModes(Channel* channel, const ModeRow (&modes)[N]) {
  for (const ModeRow& m : modes) channel->CCI_AddMode(m.name, m.desc);
}

// Declares the current mode's links as the table gives them.
template <class Channel, size_t N>
void DeclareLinks(Channel* channel, ChildCreation& record, const ModeRow (&modes)[N]) {
  channel->SetChildCreationCount(0);
  unsigned index = 0;
  for (const ModeRow& m : modes) {
    if (!channel->IsCurrMode(m.name)) continue;
    for (const LinkRow& l : m.links) {
      InitChildCreation(&record);
      switch (l.kind) {
        case Kind::Value:
          channel->CCI_CreateValueChildLink(index, &record, l.name, 1, 0, 0);
          break;
        case Kind::Text:
          channel->CCI_CreateStringChildLink(index, &record, l.name, 1, 0, 0);
          break;
        case Kind::PlayerID:
          channel->CCI_CreateChildLink(Daz_ParticipantTag::TypeGuid(), "ParticipantTag", index, &record, l.name, 1, 0, 0);
          break;
        case Kind::Packet:
          channel->CCI_CreateChildLink(Daz_Datagram::TypeGuid(), "Datagram", index, &record, l.name, 1, 0, 0);
          break;
        case Kind::Data:
          channel->CCI_CreateChildLink(HostTypes::AnyType, "supported types", index, &record, l.name, 1, 0, 1);
          break;
      }
    }
    return;
  }
}

inline Daz_FloatChannel* Value(R3o_Channel* c, int link) {
  return LinkedChannelAs<Daz_FloatChannel>(c->GetChild(link), HostTypes::Value);
}
inline Daz_StringChannel* Text(R3o_Channel* c, int link) {
  return LinkedChannelAs<Daz_StringChannel>(c->GetChild(link), HostTypes::Text);
}
inline Daz_ParticipantTag* Tag(R3o_Channel* c, int link) {
  return LinkedChannelAs<Daz_ParticipantTag>(c->GetChild(link), Daz_ParticipantTag::TypeGuid());
}
inline Daz_Datagram* PacketOf(R3o_Channel* c, int link) {
  return LinkedChannelAs<Daz_Datagram>(c->GetChild(link), Daz_Datagram::TypeGuid());
}
inline void SetValue(R3o_Channel* c, int link, float v) {
  if (Daz_FloatChannel* out = Value(c, link)) out->SetFloat(v);
}

// A port or player count: refused outside 0 to 65535 (and for not-a-number), never wrapped.
inline bool ToWord(float f, uint16_t& out) {
  const int32_t v = CoreFramework::FloatToInt(f);
  if (v < 0 || v > 65535) return false;
  out = static_cast<uint16_t>(v);
  return true;
}
// Truncated, then clamped: not-a-number (the integer indefinite) gives the lowest bound.
inline int Clamped(float f, int low, int high) {
  const int32_t v = CoreFramework::FloatToInt(f);
  return v < low ? low : v > high ? high : v;
}

// Static data from the list on link: value 4 bytes; text a 32-bit length L (length + 1) and the L
// bytes. A text channel without text is "###" (client) or length 0 and no bytes (server).
// The modes both commands run on player ids alone (links 0 and 1, the result behind them);
// false for any other mode.
template <class Channel>
bool RunPlayerIdMode(Channel* c) {
  if (c->IsCurrMode("SetPlayerID")) {
    Daz_ParticipantTag *source = Tag(c, 0), *target = Tag(c, 1);
    if (source && target) target->SetPlayerID(source->GetPlayerID());
  } else if (c->IsCurrMode("IsPlayerIDTheSameAs")) {
    Daz_ParticipantTag *a = Tag(c, 0), *b = Tag(c, 1);
    SetValue(c, 2, a && b ? (a->GetPlayerID() == b->GetPlayerID() ? 1.0f : 0.0f) : -1.0f);
  } else if (c->IsCurrMode("IsPlayerIDUNASSIGNED")) {
    Daz_ParticipantTag* a = Tag(c, 0);
    SetValue(c, 1, a ? (a->GetPlayerID() == UNASSIGNED_PLAYER_ID ? 1.0f : 0.0f) : -1.0f);
  } else {
    return false;
  }
  return true;
}

// The list's children, by position up to the first empty one.
inline std::vector<R3o_Channel*> ListChildren(R3o_Channel* c, int link) {
  std::vector<R3o_Channel*> children;
  for (int p = 0;; ++p) {
    R3o_Channel* child = c->GetChildFromLinkPosition(link, p);
    if (!child) return children;
    children.push_back(child);
  }
}

inline std::vector<unsigned char> BuildStaticData(R3o_Channel* c, int link, bool serverVariant) {
  std::vector<unsigned char> block;
  auto put = [&block](const void* bytes, size_t n) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    block.insert(block.end(), b, b + n);
  };
  for (R3o_Channel* child : ListChildren(c, link)) {
    if (auto* v = LinkedChannelAs<Daz_FloatChannel>(child, HostTypes::Value)) {
      const float f = v->GetFloat();
      put(&f, 4);
    } else if (auto* t = LinkedChannelAs<Daz_StringChannel>(child, HostTypes::Text)) {
      const char* text = t->GetString();
      if (!text && serverVariant) {
        const int32_t none = 0;
        put(&none, 4);
        continue;
      }
      if (!text) text = "###";
      const int32_t length = static_cast<int32_t>(std::strlen(text) + 1);
      put(&length, 4);
      put(text, static_cast<size_t>(length));
    }
  }
  return block;
}

}  // namespace netorder
