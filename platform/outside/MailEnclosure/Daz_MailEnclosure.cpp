/*
 * Turns up to four linked texts into the parts of one mail attachment. The getters read the links
 * anew on each call through LinkedText and keep no state, so they can be called in any order.
 */
#include "Daz_MailEnclosure.h"

#include <fstream>

#include "MailBase64.h"
#include "MailChildLink.h"
#include "PluginExport.h"

namespace {

// The order is the link number: LinkedText(0) to LinkedText(3) depend on it.
const char* const kLinkNames[] = {"File", "Content", "File name", "Content type"};

void Report(const std::string& text) { ShowDebugMessage(text.c_str(), 1); }

}  // namespace

Daz_MailEnclosure::Daz_MailEnclosure() {
  SetChannelName("MailEnclosure");
  SetChildCreationCount(4);
  for (int i = 0; i < 4; ++i) SetChildCreateType(MailChildLink(kLinkNames[i], "Text", HostTypes::Text), i);
}

std::string Daz_MailEnclosure::LinkedText(int link) {
  Daz_StringChannel* child = MailLinkedAs<Daz_StringChannel>(GetChild(link), HostTypes::Text);
  const char* text = child ? child->GetString() : nullptr;
  return text ? text : "";
}

std::string Daz_MailEnclosure::GetFileName() {
  std::string name = LinkedText(2);
  if (!name.empty()) return name;
  // "C:\mail\report.txt" gives "report.txt"; a path ending in a slash leaves an empty name and so
  // falls to the default.
  const std::string path = LinkedText(0);
  const size_t slash = path.find_last_of("/\\");
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "attachment.txt" : name;
}

std::string Daz_MailEnclosure::GetContentType() {
  const std::string type = LinkedText(3);
  return type.empty() ? "application/octet-stream" : type;
}

std::string Daz_MailEnclosure::GetTransferEncoding() { return "base64"; }

std::string Daz_MailEnclosure::GetData() {
  const std::string path = LinkedText(0);
  // The linked content is used when the path is empty; a file that fails to open does not fall
  // back to it.
  if (path.empty()) return MailBase64::Encode(LinkedText(1), 76);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Report("Daz_MailEnclosure::GetData().CannotReadFile[" + path + "]");
    return "";
  }
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // A failed tellg gives -1, so the sign is tested before the cast would make it a huge size.
  if (size < 0 || static_cast<unsigned long long>(size) > kMaxFileSize) {
    Report("Daz_MailEnclosure::GetData().FileTooLarge[" + path + "]");
    return "";
  }
  file.seekg(0, std::ios::beg);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && !file.read(&bytes[0], size)) {
    Report("Daz_MailEnclosure::GetData().CannotReadFile[" + path + "]");
    return "";
  }
  return MailBase64::Encode(bytes, 76);
}

CHANNEL_PLUGIN_ENTRY(Daz_MailEnclosure, "MailEnclosure", Daz_MailEnclosure::TypeGuid(), Daz_MailEnclosure::TypeGuid())
