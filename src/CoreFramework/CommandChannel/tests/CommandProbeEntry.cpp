#include <cstring>

#include "CommandProbe.h"

extern "C" __attribute__((visibility("default"))) ChannelType* GetType() {
  static ChannelType type;
  type = ChannelType();
  std::strncpy(type.name, Daz_CommandProbe::kTypeName, 78);
  type.typeGuid = Daz_CommandProbe::kType;
  type.baseGuid = HostTypes::Value;
  type.type = 7;
  return &type;
}

extern "C" __attribute__((visibility("default"))) R3o_Channel* InitDLL() { return new Daz_CommandProbe; }
