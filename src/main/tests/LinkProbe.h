// A channel built on the extension, with one link of each typed kind, for the tests.
#pragma once
#include "ChannelExtension.h"

class Daz_LinkProbe;
CHANNEL_CLASS_NAME(Daz_LinkProbe);

class Daz_LinkProbe : public R3o_Channel, public ChannelExtension<Daz_LinkProbe> {
 public:
  // The order follows the Create calls in the constructor, so kText is link 1; kLinkCount stays
  // last to equal the number of links.
  enum { kValue, kText, kVector, kMatrix, kAny, kLinkCount };

  Daz_LinkProbe() {
    CE_SetSelf(this);
    CreateValueLink("Value in");
    CreateStringLink("Text in");
    CreateVectorLink("Vector in");
    CreateMatrixLink("Matrix in");
    // The last argument makes this a list link, whose record has createIndex -1 instead of its
    // position 4.
    CreateGenericLink("Anything", 1, true);
  }

  using ChannelExtension::CreateLink;
  using ChannelExtension::GetChildLinkErrorText;
  using ChannelExtension::GetChildLinkInvalidText;
  using ChannelExtension::ReadChannelValue;
  using ChannelExtension::SaveChannelValue;
  const std::vector<std::string>& LinkNames() const { return _linkNames; }
  R3o_Channel* ValueCache() const { return _valueChild; }
  R3o_Channel* CallCache() const { return _callChild; }
};
