// Link declaration and typed access to linked channels, for the mail channels.
#pragma once
#include "Defines/UsefulDefines.h"
#include "VaraRavu.h"

// A link named linkName accepting the type typeName / type; list links hold several positions.
inline ChildCreation MailChildLink(const char* linkName, const char* typeName, const GUID& type, bool list = false) {
  ChildCreation link;
  InitChildCreation(&link);
  CopyPlainText(link.acceptedType.name, sizeof(link.acceptedType.name), typeName);
  link.acceptedType.typeGuid = type;
  link.acceptedType.baseGuid = type;
  link.createIndex = list ? -1 : 0;
  CopyPlainText(link.linkName, sizeof(link.linkName), linkName);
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
