// A second unit with its own last result, as each device-object unit has.
#include <string>
#include "HResultText.h"

void SecondUnitStore(HRESULT hr) { lastD3DResult = hr; }

std::string SecondUnitText() {
  std::string text = "second: ";
  HResultText(text);
  return text;
}
