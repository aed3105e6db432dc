/*
 * Offers a fixed table of pixel formats as commands and publishes the picked one as a number. The
 * constructor registers the rows in table order; CCI_CreateChildLinks finds the current mode's
 * name and returns the value from the row with the same index.
 */
#include "PixelLayout.h"

#include <cstring>

namespace {
struct Format {
  const char* name;
  const char* desc;
  int value;
};
// The placeholder first: the template names it "MODE_NAME_UNDEFINED".
const Format kFormats[] = {
    {"", "", -1},
    {"X8R8G8B8", "rgb 8 bit", 0},
    {"A8R8G8B8", "alpha 8 bit | rgb 8 bit", 1},
    {"A32B32G32R32F", "float | alpha 32 bit | rgb 32 bit", 2},
    {"G16R16F", "float | gr 16 bit", 3},
    {"A16B16G16R16F", "float | alpha 16 bit | rgb 16 bit", 4},
    {"G32R32F", "float | gr 32 bit", 5},
    {"R32F", "float | r 32 bit", 6},
    {"A32B32G32R32FR2VB", "r2vb | float | xyzw 32 bit", 7},
};
}  // namespace

PixelLayout::PixelLayout() {
  SetChannelName("PixelLayout");
  CCI_SetPrefix("FMT_");
  for (const Format& f : kFormats) CCI_AddMode(f.name, f.desc);
}

void PixelLayout::CCI_CreateChildLinks() {
  CCI_SetReturnValue(-1);
  // The bound is inclusive because the count leaves out the placeholder: nine rows give 8.
  for (unsigned i = 0; i <= CCI_GetModes(); ++i)
    if (std::strcmp(GetModeName(i), GetCurrModeName()) == 0) {
      CCI_SetReturnValue(kFormats[i].value);
      break;
    }
}

CHANNEL_PLUGIN_ENTRY(PixelLayout, "PixelLayout", PixelLayout::TypeGuid(), HostTypes::Value)
