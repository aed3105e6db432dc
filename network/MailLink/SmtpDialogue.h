// The SMTP client dialogue of a mail connection, over any byte stream: greeting, login,
// sending one mail, and the message layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ConnectionStatus.h"

namespace Smtp {

// Milliseconds a whole reply may take to arrive, unless the connection sets its own.
constexpr uint32_t kReplyTimeoutMs = 15000;
// Bytes taken from the stream per receive.
constexpr int kReceiveBufferSize = 128;

// The byte stream of one connection.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends every byte; false when the stream failed.
  virtual bool SendAll(const char* data, size_t length) = 0;
  // Receives at most length bytes, waiting at most timeoutMs: the byte count, 0 when the peer
  // closed the stream, below 0 on a failure or time-out.
  virtual int Receive(char* buffer, int length, uint32_t timeoutMs) = 0;
};

// Reads whole replies: a reply may come in several pieces and span several lines
// ("250-..." continuation lines); its code is the one of its last line.
class ReplyReader {
 public:
  explicit ReplyReader(Transport& transport) : _transport(transport) {}
  // The 3-digit code of the next reply, or "" when no whole reply arrived within timeoutMs
  // or its last line does not start with three digits.
  std::string ReadCode(uint32_t timeoutMs = kReplyTimeoutMs);
  // A reply did not arrive whole (time-out or a failed receive): a late one could still come
  // and would be taken as the answer to the next command, so the stream is no longer usable.
  bool Broken() const { return _broken; }

 private:
  Transport& _transport;
  std::string _pending;  // bytes received after the end of the previous reply
  bool _broken = false;
};

struct Attachment {
  std::string fileName;
  std::string contentType;
  std::string transferEncoding;
  std::string data;  // already in the transfer encoding
};

struct Mail {
  std::string sender;
  std::string recipients;  // addresses separated by ';' or ','
  std::string subject;
  std::string body;
  std::vector<Attachment> attachments;
};

// The recipients text split at every ';' and ',', empty pieces dropped, spaces kept.
std::vector<std::string> SplitRecipients(const std::string& recipients);

// True when a text holds CR or LF: such a text would end a command or header line early.
bool HasLineBreak(const std::string& text);

// 15 decimal digits from the run-time generator seeded with the current time in seconds.
std::string MakeBoundary();

// The message as the DATA command carries it, before transparency; boundary is unused
// without attachments.
std::string BuildMessage(const Mail& mail, const std::string& boundary);

// Every line end made CR LF (a bare CR or LF too, so no server can find an end of data the
// client did not mean), and one more period in front of every line that begins with one.
std::string MakeTransparent(const std::string& message);

// One SMTP session over a connected stream.
class Session {
 public:
  explicit Session(Transport& transport, uint32_t replyTimeoutMs = kReplyTimeoutMs)
      : _transport(transport), _reader(transport), _replyTimeoutMs(replyTimeoutMs) {}

  // Greeting, EHLO (HELO when EHLO is refused) and AUTH LOGIN. Connected (with or without a
  // login), ConnectingFailed (greeting not 220), GreetingFailed (EHLO and HELO refused, or a
  // reply to either that never arrives: nothing more is sent) or AuthenticationFailed (also
  // when the reply to AUTH LOGIN never arrives); after a failure the caller closes the stream.
  ConnectionStatus Open(const std::string& localAddress, const std::string& user,
                        const std::string& password);

  // One mail: MailSent, or SendingMailFailed. A refused step is followed by RSET so the next
  // mail on this session can succeed; a mail whose header texts hold a line break is refused
  // before anything is sent.
  ConnectionStatus Send(const Mail& mail);

  // A command could not be sent or its reply did not arrive: the caller closes the stream.
  bool Broken() const { return _broken || _reader.Broken(); }

 private:
  bool SendText(const std::string& text);
  // Sends a command and tells whether the reply carries the expected code.
  bool Command(const std::string& line, const char* expected);
  bool Fails(const std::string& line, const char* expected) { return !Command(line, expected); }
  ConnectionStatus FailMail();

  Transport& _transport;
  ReplyReader _reader;
  uint32_t _replyTimeoutMs;
  bool _broken = false;
};

}  // namespace Smtp
