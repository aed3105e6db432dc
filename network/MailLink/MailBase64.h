// Standard Base64 (RFC 4648 alphabet, '=' fill), used for the SMTP login and for attachments.
#pragma once
#include <cstddef>
#include <string>

namespace MailBase64 {

// lineLength 0: one line. Otherwise lines of at most lineLength characters (a multiple of 4
// keeps every line whole), separated by CR LF, with no line end after the last.
inline std::string Encode(const std::string& bytes, size_t lineLength = 0) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string plain;
  plain.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    plain += alphabet[(v >> 18) & 63];
    plain += alphabet[(v >> 12) & 63];
    plain += n > 1 ? alphabet[(v >> 6) & 63] : '=';
    plain += n > 2 ? alphabet[v & 63] : '=';
  }
  if (lineLength == 0 || plain.size() <= lineLength) return plain;
  std::string lines;
  lines.reserve(plain.size() + plain.size() / lineLength * 2);
  for (size_t i = 0; i < plain.size(); i += lineLength) {
    if (i) lines += "\r\n";
    lines.append(plain, i, lineLength);
  }
  return lines;
}

}  // namespace MailBase64
