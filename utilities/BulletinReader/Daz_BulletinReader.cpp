/*
 * Dispatches a text message onto linked function channels. CallChannel takes the text from child
 * 0, has ParseMessage fill a MessageInfo, then walks the other children; one whose name equals the
 * command first gets its own children set by SetFunctionChildren and is then called. Both walks
 * use ForEachChildIndex, so index 0 is the message on the reader and a child left alone on a
 * function.
 */
#include "Daz_BulletinReader.h"

#include "BuiltinChannels.h"
#include "PluginExport.h"

Daz_BulletinReader::Daz_BulletinReader() {
  SetChannelName("BulletinReader");
  CE_SetSelf(this);
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Message", "Text", HostTypes::Text, 0), 0);
  SetChildCreateType(LinkRecordFor("Function", "Class Function", HostTypes::AnyType, -1), 1);
}

namespace {
// The children as the host numbers them: link by link, a single link as one child (linked or
// not), a list link position by position.
template <class Visit>
void ForEachChildIndex(R3o_Channel* channel, Visit visit) {
  // An unlinked single link still takes a number, so a reader without a message keeps its first
  // function at index 1, not 0.
  int index = 0;
  for (int link = 0; link < channel->GetChildCount(); ++link) {
    const ChildCreation* record = channel->GetChildCreateType(link);
    if (record && record->createIndex >= 0) {
      visit(index++, channel->GetChild(link));
      continue;
    }
    for (int p = 0; p < channel->GetChildLinkPositionCount(link); ++p)
      visit(index++, channel->GetChildFromLinkPosition(link, p));
  }
}

const char* NameOf(R3o_Channel* channel) {
  // A null name counts as "", so a channel without a name matches an empty command.
  const char* name = channel->GetChannelName();
  return name ? name : "";
}
}  // namespace

void Daz_BulletinReader::SetFunctionChildren(R3o_Channel* function, const MessageInfo& info) {
  static const std::string kEmpty;
  ForEachChildIndex(function, [&](int index, R3o_Channel* child) {
    if (index == 0 || !child) return;
    auto found = info.parameters.find(NameOf(child));
    // A child the message doesn't mention is reset, not kept: empty text, 0 or the zero vector.
    const std::string& value = found == info.parameters.end() ? kEmpty : found->second;
    if (auto* text = LinkedChannelAs<Daz_StringChannel>(child, HostTypes::Text))
      text->SetString(value.c_str());
    else if (auto* number = LinkedChannelAs<Daz_FloatChannel>(child, HostTypes::Value))
      number->SetFloat(value.empty() ? 0.0f : ToFloatValue(value));
    else if (auto* vector = LinkedChannelAs<Daz_VectorChannel>(child, HostTypes::ValueVector))
      vector->SetVector(value.empty() ? D3DXVECTOR3(0, 0, 0) : ToVectorValue(value));
  });
}

// Parsed again on every call: the text may have changed without a new stamp.
void Daz_BulletinReader::CallChannel() {
  auto* message = LinkedChannelAs<Daz_StringChannel>(GetChildCount() > 0 ? GetChild(0) : nullptr, HostTypes::Text);
  const char* text = message ? message->GetString() : nullptr;
  if (!text) return;
  MessageInfo info;
  // Leaves before any child is touched, so a message with an unclosed block has no partial effect.
  if (ParseMessage(text, &info) != 0) return;
  ForEachChildIndex(this, [&](int index, R3o_Channel* function) {
    if (index == 0 || !function || info.command != NameOf(function)) return;
    SetFunctionChildren(function, info);
    function->CallChannel();
  });
}

CHANNEL_PLUGIN_ENTRY(Daz_BulletinReader, "BulletinReader", Daz_BulletinReader::TypeGuid(),
                     Daz_BulletinReader::TypeGuid())
