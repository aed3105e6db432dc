// Stand-in for the outside mail attachment channel type. It offers the four texts of one
// attachment: the file name, the content type, the transfer encoding and the data, already
// in that encoding (Base64 in CR LF lines of at most 76 characters).
//
// Links: 0 "File" (Text, the path of the file to attach), 1 "Content" (Text, attached when
// no file is linked), 2 "File name" (Text, the name the recipient sees; else the last part
// of the path, else "attachment.txt"), 3 "Content type" (Text; else
// "application/octet-stream"). The class is exported, as the outside library exports it.
#pragma once
#include <string>

#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_MailEnclosure : public R3o_Channel {
 public:
  // 39C9DD7A-E955-4C5D-A0EB-5C9FA24AB9F1
  static GUID TypeGuid() { return {0x39C9DD7A, 0xE955, 0x4C5D, {0xA0, 0xEB, 0x5C, 0x9F, 0xA2, 0x4A, 0xB9, 0xF1}}; }
  // Largest file attached; a larger one is refused with a message.
  static constexpr size_t kMaxFileSize = 32u << 20;

  Daz_MailEnclosure();

  virtual std::string GetFileName();
  virtual std::string GetContentType();
  virtual std::string GetTransferEncoding();
  // Empty, with a message, when the file cannot be read.
  virtual std::string GetData();

 private:
  std::string LinkedText(int link);
};
