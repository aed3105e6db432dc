// The message parse on any bytes: 0 or 1, never a crash; names hold no blank and neither names
// nor values start or end with one. The same bytes, cut into a command and pairs that the
// grammar can carry, written as a message, parse back to themselves.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Daz_BulletinReader.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

bool Blank(char c) { return c == ' '; }

bool Trimmed(const std::string& s) { return s.empty() || (!Blank(s.front()) && !Blank(s.back())); }

// Drops what the grammar cannot carry: zero bytes, braces, and blanks where given.
std::string Clean(const std::string& s, bool dropBlanks) {
  std::string out;
  for (char c : s)
    if (c != 0 && c != '{' && c != '}' && !(dropBlanks && Blank(c))) out += c;
  while (!out.empty() && Blank(out.front())) out.erase(0, 1);
  while (!out.empty() && Blank(out.back())) out.pop_back();
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  MessageInfo info;
  const int result = Daz_BulletinReader::ParseMessage(bytes, &info);
  Check(result == 0 || result == 1);
  Check(Trimmed(info.command));
  for (const auto& pair : info.parameters) {
    Check(pair.first.find(' ') == std::string::npos);
    Check(Trimmed(pair.second));
  }

  // Round trip: fields separated by byte 1, the command first, then names and values.
  std::vector<std::string> fields(1);
  for (char c : bytes) {
    if (c == 1)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  MessageInfo expected;
  expected.command = Clean(fields[0], false);
  std::string message = expected.command;
  for (size_t i = 1; i + 1 < fields.size(); i += 2) {
    std::string name = Clean(fields[i], true);
    std::string value = Clean(fields[i + 1], false);
    if (name.empty()) continue;
    expected.parameters[name] = value;
    message += " {" + name + " " + value + "}";
  }
  MessageInfo parsed;
  Check(Daz_BulletinReader::ParseMessage(message, &parsed) == 0);
  Check(parsed.command == expected.command);
  Check(parsed.parameters == expected.parameters);
  return 0;
}
