// A channel's links declared from a table: one row a link, at positions 0, 1, ... in order.
#pragma once
#include "Shared.Zurad.h"

// One row of a channel's link table: the link's name and the type it accepts.
struct LinkDeclaration {
  const char* name;
  const char* typeName;
  const GUID* type;
};

// Declares the table's links as single children (create index = position), the record's
// second flag set when asked.
inline void DeclareLinkTable(R3o_Channel* channel, const LinkDeclaration* links, int count, bool secondFlag) {
  for (int i = 0; i < count; ++i) {
    ChildCreation link = LinkRecordFor(links[i].name, links[i].typeName, *links[i].type, i);
    link.flag2 = secondFlag ? 1 : 0;
    channel->SetChildCreateType(link, i);
  }
}
