/*
 * Registers a placeholder and five commands, declares the links that belong to the current one,
 * and runs it. CallChannel fetches its children by position, so it relies on the order in which
 * CCI_CreateChildLinks declared them: the two operands first, then the result. The "Add" command
 * alone does arithmetic; the rest only report a code.
 */
#include "CommandProbe.h"

#include <cstdio>

const GUID Daz_CommandProbe::kType = MakeGuid("5C0A1D2E-7B34-4F1A-9E11-C0FFEE000101");
const char* const Daz_CommandProbe::kTypeName = "CommandProbe";

Daz_CommandProbe::Daz_CommandProbe() {
  SetChannelName("CommandProbe");
  CCI_SetPrefix("CP_");
  CCI_AddMode("undef", "undef");
  CCI_AddMode("Add", "Add two values");
  CCI_AddMode("List", "Any number of channels");
  CCI_AddMode("Wide", "Sixty-six links");
  CCI_AddMode("First", "Shared description");
  CCI_AddMode("Second", "Shared description");
}

void Daz_CommandProbe::CCI_CreateChildLinks() {
  ++linkDeclarations;
  unsigned index = 0;
  SetChildCreationCount(0);
  if (IsCurrMode("Add")) {
    CCI_CreateValueChildLink(index, &_record, "A", 1, 1, 0);
    CCI_CreateValueChildLink(index, &_record, "B", 1, 1, 0);
    CCI_CreateValueChildLink(index, &_record, "Sum", 1, 1, 0);
  } else if (IsCurrMode("List")) {
    CCI_CreateGenericChildLink(index, &_record, "Items", 1, 1, 1);
  } else if (IsCurrMode("Wide")) {
    for (int i = 0; i < kWideLinks; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "L%d", i);
      CCI_CreateValueChildLink(index, &_record, name, 1, 1, 0);
    }
  }
}

void Daz_CommandProbe::CallChannel() {
  if (!IsCurrMode("Add")) {
    // The two linked commands report 0; "First", "Second" and no command at all report 1.
    CCI_SetReturnValue(IsCurrMode("List") || IsCurrMode("Wide") ? 0 : 1);
    return;
  }
  auto* a = dynamic_cast<Daz_FloatChannel*>(GetChild(0));
  auto* b = dynamic_cast<Daz_FloatChannel*>(GetChild(1));
  auto* sum = dynamic_cast<Daz_FloatChannel*>(GetChild(2));
  if (!a || !b || !sum) {
    // A link that is empty or holds no float channel ends here, before the sum is written.
    CCI_SetReturnValue(105);
    return;
  }
  sum->SetFloat(a->GetFloat() + b->GetFloat());
  CCI_SetReturnValue(0);
}
