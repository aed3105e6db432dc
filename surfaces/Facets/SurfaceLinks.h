// Link records and typed access to linked channels, shared by the surface channels.
#pragma once
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"
#include "VaraRavu.h"

// A single-child link at a position, accepting a type; out links set the record's second flag.
inline ChildCreation SurfaceLink(int position, const char* linkName, const char* typeName, const GUID& type,
                                 bool out = false) {
  ChildCreation link;
  InitChildCreation(&link);
  CopyPlainText(link.acceptedType.name, sizeof(link.acceptedType.name), typeName);
  link.acceptedType.typeGuid = type;
  link.acceptedType.baseGuid = type;
  link.createIndex = position;
  link.flag2 = out ? 1 : 0;
  CopyPlainText(link.linkName, sizeof(link.linkName), linkName);
  return link;
}

// The channel on a link as the class of a type, once its base type is that type; else null.
template <class T>
T* LinkedAs(R3o_Channel* self, int link, const GUID& type) {
  R3o_Channel* child = self->GetChild(link);
  if (!child || !ChannelBaseGuidMatch(child, type)) return nullptr;
  return static_cast<T*>(child);
}

// Every message of the surface channels goes to the level-1 sink.
inline void SurfaceMessage(const char* text) { ShowDebugMessage(text, 1); }
