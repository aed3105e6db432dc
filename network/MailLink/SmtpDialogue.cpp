/*
 * Speaks the client side of SMTP over a Transport: it logs in, builds the message text and sends
 * it. Open and Send go command by command, and each reply code decides whether the next command
 * follows. Replies belong to commands only by their order, so after a missing reply the session
 * counts as broken and Command sends nothing more.
 */
#include "SmtpDialogue.h"

#include <chrono>
#include <ctime>

#include <boost/tokenizer.hpp>

#include "MailBase64.h"
#include "crt.h"

namespace Smtp {

namespace {

// Overwrites a secret before its memory is given back.
void Wipe(std::string& secret) {
  // Writes through volatile, since the compiler could drop plain writes to a string that is not
  // read again.
  volatile char* p = &secret[0];
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Returns the code of a reply's last line, or an empty string when that line has no three-digit
// code or the read fails. With "250-a", "250 b" the first line is a continuation and is forgotten,
// and the second gives "250". Bytes after the last line stay in _pending for the next call.
std::string ReplyReader::ReadCode(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One deadline for the whole reply, so a server that sends it in small pieces cannot stretch the
  // wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Only the first four characters of a line matter: the code and the continuation mark.
  std::string head;
  size_t pos = 0;
  for (;;) {
    for (; pos < _pending.size(); ++pos) {
      const char c = _pending[pos];
      if (c == '\n') {
        // A line too short to hold a continuation mark, such as a bare "250", also ends the reply.
        const bool last = head.size() < 4 || head[3] != '-';
        if (last) {
          _pending.erase(0, pos + 1);
          if (head.size() >= 3 && IsDigit(head[0]) && IsDigit(head[1]) && IsDigit(head[2]))
            return head.substr(0, 3);
          return "";
        }
        head.clear();
      } else if (c != '\r' && head.size() < 4) {
        head += c;
      }
    }
    // All pending bytes are scanned, but head survives the next read: "25" followed by "0 ok"
    // still gives "250".
    _pending.clear();
    pos = 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    char buffer[kReceiveBufferSize];
    const int got =
        left.count() > 0 ? _transport.Receive(buffer, kReceiveBufferSize, static_cast<uint32_t>(left.count())) : 0;
    if (got <= 0) {
      _broken = true;
      return "";
    }
    _pending.assign(buffer, static_cast<size_t>(got));
  }
}

// The separator drops empty pieces, so "a;;b," gives "a" and "b". Spaces are not separators and
// stay in the address.
std::vector<std::string> SplitRecipients(const std::string& recipients) {
  typedef boost::tokenizer<boost::char_separator<char>> Tokens;
  boost::char_separator<char> separators(";,");
  Tokens tokens(recipients, separators);
  return std::vector<std::string>(tokens.begin(), tokens.end());
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string MakeBoundary() {
  crt::srand(static_cast<unsigned>(std::time(nullptr)));
  std::string boundary;
  // Each draw is scaled to one digit: 16384 / 32767 * 9 is about 4.5 and is cut to 4.
  for (int i = 0; i < 15; ++i)
    boundary += std::to_string((int)((float)(crt::rand() * (1.0 / 32767)) * 9));
  return boundary;
}

// Inserts header texts as they are, so Send must have refused line breaks in them. Attachment data
// must already be in the form its transferEncoding names. The result ends in CR LF, which the end
// mark added by Send relies on.
std::string BuildMessage(const Mail& mail, const std::string& boundary) {
  const bool multipart = !mail.attachments.empty();
  std::string m;
  m += "From: <" + mail.sender + ">\r\n";
  m += "MIME-version: 1.0\r\n";
  if (multipart)
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  else
    m += "Content-Type: text/plain\r\n";
  m += "To: <" + mail.recipients + ">\r\n";
  m += "Subject: " + mail.subject + "\r\n\r\n";
  if (!multipart) return m + mail.body + "\r\n";
  m += "--" + boundary + "\r\nContent-Type: text/plain\r\n\r\n" + mail.body + "\r\n";
  for (const Attachment& a : mail.attachments) {
    m += "--" + boundary + "\r\n";
    m += "Content-Type: " + a.contentType + "; name=\"" + a.fileName + "\"\r\n";
    m += "Content-Transfer-Encoding: " + a.transferEncoding + "\r\n";
    m += "Content-Disposition: attachment; filename=\"" + a.fileName + "\"\r\n\r\n";
    m += a.data + "\r\n";
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

// A period alone on a line would end the mail early, so each period at a line start is doubled.
// Lone CR or LF become CR LF, so that line starts are unambiguous: "a\n.b" turns into "a\r\n..b".
std::string MakeTransparent(const std::string& message) {
  std::string out;
  out.reserve(message.size() + message.size() / 32 + 2);
  bool lineStart = true;
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' || c == '\n') {
      // Steps over the LF of a pair, which would otherwise count as a second line end.
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

bool Session::SendText(const std::string& text) {
  if (!_transport.SendAll(text.data(), text.size())) _broken = true;
  return !_broken;
}

bool Session::Command(const std::string& line, const char* expected) {
  // Once a reply went missing, any reply read now could be that late one.
  if (Broken() || !SendText(line)) return false;
  return _reader.ReadCode(_replyTimeoutMs) == expected;
}

ConnectionStatus Session::Open(const std::string& localAddress, const std::string& user,
                               const std::string& password) {
  if (_reader.ReadCode(_replyTimeoutMs) != "220") return ConnectingFailed;
  // AUTH is an extension: servers offer it only to a client that greeted with EHLO. HELO is
  // for a server that refuses EHLO, not for one that does not answer.
  if (Fails("EHLO [" + localAddress + "]\r\n", "250") &&
      (Broken() || Fails("HELO [" + localAddress + "]\r\n", "250")))
    return GreetingFailed;
  if (Fails("AUTH LOGIN\r\n", "334"))
    return Broken() ? AuthenticationFailed : Connected;  // a refusal: the server takes no login
  if (Fails(MailBase64::Encode(user) + "\r\n", "334")) return AuthenticationFailed;
  // Built in one buffer, so no copy of the encoded password is left behind unwiped.
  std::string encoded = MailBase64::Encode(password);
  std::string secret;
  secret.reserve(encoded.size() + 2);
  secret.append(encoded).append("\r\n");
  Wipe(encoded);
  const bool accepted = Command(secret, "235");
  Wipe(secret);
  return accepted ? Connected : AuthenticationFailed;
}

ConnectionStatus Session::FailMail() {
  // Ends the refused transaction; its reply does not change the outcome. A broken stream is
  // closed by the caller instead.
  if (!Broken() && SendText("RSET\r\n")) _reader.ReadCode(_replyTimeoutMs);
  return SendingMailFailed;
}

ConnectionStatus Session::Send(const Mail& mail) {
  // A line break in these texts would begin a new header or command, so the mail is refused before
  // anything is sent. The body may have them, as MakeTransparent treats it.
  bool headerBreak = HasLineBreak(mail.sender) || HasLineBreak(mail.recipients) || HasLineBreak(mail.subject);
  for (const Attachment& a : mail.attachments)
    headerBreak = headerBreak || HasLineBreak(a.fileName) || HasLineBreak(a.contentType) ||
                  HasLineBreak(a.transferEncoding);
  if (headerBreak) return SendingMailFailed;

  if (Fails("MAIL FROM: <" + mail.sender + ">\r\n", "250")) return FailMail();
  // The first refused recipient fails the mail for all: if b is refused in "a;b;c", c is not named
  // and DATA is not sent.
  for (const std::string& recipient : SplitRecipients(mail.recipients))
    if (Fails("RCPT TO: <" + recipient + ">\r\n", "250")) return FailMail();
  if (Fails("DATA\r\n", "354")) return FailMail();
  const std::string boundary = mail.attachments.empty() ? std::string() : MakeBoundary();
  // The closing period is added after MakeTransparent, which would have doubled it.
  if (Fails(MakeTransparent(BuildMessage(mail, boundary)) + ".\r\n", "250")) return FailMail();
  return MailSent;
}

}  // namespace Smtp
