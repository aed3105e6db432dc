// The host's static type record and link declaration record.
#pragma once
#include <cstdint>
#include "Guid.h"

// The GUID of the built-in and plug-in types a link may accept.
namespace HostTypes {
extern const GUID AnyType;      // 11111111-1111-1111-1111-111111111111
extern const GUID Value;        // "Value"
extern const GUID ValueVector;  // "Value Vector"
extern const GUID Matrix;       // "Matrix"
extern const GUID Text;         // "Text"
extern const GUID ObjectData;   // "3D ObjectData"
extern const GUID DeviceUse;    // device-use base
extern const GUID ChannelList;  // "Channel List", a container of channels
}  // namespace HostTypes

class ChannelType {
 public:
  ChannelType();

  char name[80];      // display name, zero-terminated
  GUID typeGuid;
  GUID baseGuid;
  int32_t type;       // 7 for ordinary channels
  uint32_t flags;     // 1 for channels that others find by type GUID
  uint32_t reserved;  // always 0
};

class R3o_Channel;
struct ChildInfo;

// Declares one child link. The head is the accepted type.
class ChildCreation {
 public:
  ChildCreation();

  ChannelType acceptedType;  // type name, type GUID, base GUID
  int32_t createIndex;       // -1: a list of positions; otherwise a single child
  uint8_t flag1;
  uint8_t flag2;             // the "second flag"
  uint8_t hasExistingInfo;   // existingInfo is meaningful
  char linkName[100];
  GUID furtherGuid;
  ChildInfo* existingInfo;   // when set, the link keeps the children this record describes
  int32_t argument;          // the link creation's integer argument, default 1
};
