/*
 * Writes an element with its text on one line; the inherited GetString and a parent's child loop
 * both reach this generateXml through the virtual call.
 */
#include "Daz_TagTextNode.h"

#include "Shared.Zurad.h"

namespace {
const int kTextLink = 2;
}

// The element's links 2 to 4 give way to "Text".
Daz_TagTextNode::Daz_TagTextNode() {
  SetChannelName("TagTextNode");
  SetChildCreationCount(0);
  createTagChildren();
  SetChildCreateType(LinkRecordFor("Text", "Text", HostTypes::Text, kTextLink), kTextLink);
}

std::string Daz_TagTextNode::generateXml(int depth) {
  std::string name;
  if (!ElementName(name)) return std::string();
  std::string out = std::string(static_cast<size_t>(depth < -1 ? 0 : depth + 1), '\t') + "<" + name + generateAttributes();
  auto* text = LinkedChannelAs<Daz_StringChannel>(GetChild(kTextLink), HostTypes::Text);
  const char* content = text ? text->GetString() : nullptr;
  // Only a null text gives the short form: an empty one for "t" gives <t></t>, none gives <t />.
  if (!content) return out + " />\n";
  return out + ">" + content + "</" + name + ">\n";
}

CHANNEL_PLUGIN_ENTRY(Daz_TagTextNode, "TagTextNode", Daz_TagTextNode::TypeGuid(), Daz_TagNode::TypeGuid())
