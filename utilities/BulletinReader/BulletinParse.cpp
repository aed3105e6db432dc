// The message grammar: a command, then "{name value}" blocks; text between blocks is ignored.
#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "Daz_BulletinReader.h"

// Removes blanks only, so tabs and line ends stay. A text of nothing but blanks becomes empty.
int Daz_BulletinReader::Trim(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return 0;
  }
  const size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
  return 0;
}

// Moves the command out of the message and leaves the brace for GetParamsFromMessage: "move {x 1}"
// gives "move" and leaves "{x 1}".
int Daz_BulletinReader::GetCommandFromMessage(std::string& message, std::string& command) {
  const size_t brace = message.find('{');
  if (brace == std::string::npos) {
    command = message;
    message.clear();
  } else {
    command = message.substr(0, brace);
    message.erase(0, brace);
  }
  Trim(command);
  return 0;
}

// Adds to the map without clearing it. An opening brace that is never closed gives 1, and the
// blocks before it stay in the map.
int Daz_BulletinReader::GetParamsFromMessage(std::string& rest, std::map<std::string, std::string>& parameters) {
  size_t position = 0;
  while (position < rest.size()) {
    const size_t open = rest.find('{', position);
    if (open == std::string::npos) break;
    const size_t close = rest.find('}', open + 1);
    if (close == std::string::npos) return 1;
    std::string block = rest.substr(open + 1, close - open - 1);
    Trim(block);
    // A block without a blank is a name with an empty value.
    std::string name = block, value;
    const size_t blank = block.find(' ');
    if (blank != std::string::npos) {
      name = block.substr(0, blank);
      value = block.substr(blank + 1);
      Trim(name);
      Trim(value);
    }
    parameters[name] = value;  // the last block of a name stands
    position = close + 1;
  }
  return 0;
}

// Works on a copy, since taking the command cuts the text. The command is filled in even when the
// result is 1.
int Daz_BulletinReader::ParseMessage(const std::string& text, MessageInfo* info) {
  if (!info) return 1;
  std::string rest = text;
  GetCommandFromMessage(rest, info->command);
  return GetParamsFromMessage(rest, info->parameters);
}

namespace {
// The "C" locale, whatever the process has set.
locale_t CLocale() {
  // Made on the first call and kept for the life of the process.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
}  // namespace

float Daz_BulletinReader::ToFloatValue(const std::string& text) {
  const double d = strtod_l(text.c_str(), nullptr, CLocale());
  // Beyond the float range the conversion gives an infinity, as the processor's does.
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

// Fewer than two commas give the zero vector. In "1,2,3,4" the last part is "3,4", which converts
// to 3.
D3DXVECTOR3 Daz_BulletinReader::ToVectorValue(const std::string& text) {
  const size_t first = text.find(',');
  const size_t second = first == std::string::npos ? std::string::npos : text.find(',', first + 1);
  if (second == std::string::npos) return D3DXVECTOR3(0, 0, 0);
  return D3DXVECTOR3(ToFloatValue(text.substr(0, first)), ToFloatValue(text.substr(first + 1, second - first - 1)),
                     ToFloatValue(text.substr(second + 1)));
}
