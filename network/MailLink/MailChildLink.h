// Link declaration and typed access to linked channels, for the mail channels.
#pragma once
#include <cstring>

#include "VaraRavu.h"

// A link named linkName accepting the type typeName / type; list links hold several positions.
inline ChildCreation MailChildLink(const char* linkName, const char* typeName, const GUID& type, bool list = false) {
  ChildCreation link;
  std::strncpy(link.acceptedType.name, typeName, sizeof(link.acceptedType.name) - 1);
  link.acceptedType.typeGuid = type;
  link.acceptedType.baseGuid = type;
  link.createIndex = list ? -1 : 0;
  std::strncpy(link.linkName, linkName, sizeof(link.linkName) - 1);
  return link;
}

// The channel on a link as the class of a type, when its type or base type is that type.
template <class T>
T* MailLinkedAs(R3o_Channel* channel, const GUID& type) {
  if (!channel) return nullptr;
  const ChannelType* t = channel->GetChannelType();
  if (!t || (t->typeGuid != type && t->baseGuid != type)) return nullptr;
  return static_cast<T*>(channel);
}
