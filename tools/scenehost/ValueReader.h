// "Value Reader": the scene host's probe that reads the value of each channel on its list,
// in order, as a host parent does; channels that work when their value is read run then.
#pragma once
#include <cstring>

#include "BuiltinChannels.h"

class ValueReader : public Daz_FloatChannel {
 public:
  ValueReader() {
    // Any type, a list of positions: value channels of plug-in types have their own base.
    ChildCreation record;
    record.acceptedType.typeGuid = HostTypes::AnyType;
    std::strncpy(record.acceptedType.name, "all types are accepted", sizeof(record.acceptedType.name) - 1);
    std::strncpy(record.linkName, "Values", sizeof(record.linkName) - 1);
    record.createIndex = -1;
    SetChildCreationCount(1);
    SetChildCreateType(record, 0);
  }
  // Positions are read one by one: a read may relink the list. Channels that are no value
  // channel are passed over.
  void CallChannel() override {
    for (int p = 0; p < GetChildLinkPositionCount(0); ++p)
      if (auto* child = dynamic_cast<Daz_FloatChannel*>(GetChildFromLinkPosition(0, p))) child->GetFloat();
  }
};
