// The SMTP dialogue over a scripted byte stream: reply reading, greeting and login, the
// message layout and transparency.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "MailBase64.h"
#include "SmtpDialogue.h"

namespace {

// A scripted piece that is a time-out: the pieces after it arrive late.
const std::string kTimeOut("\0time-out", 9);

// Hands out the scripted pieces one per receive (split to the reader's buffer size) and
// records everything sent. An exhausted script behaves as a time-out.
class ScriptedStream : public Smtp::Transport {
 public:
  // An empty piece must not be scripted: Receive would return 0 for it, the same value a closed
  // stream gives.
  explicit ScriptedStream(std::vector<std::string> pieces) : _pieces(pieces.begin(), pieces.end()) {}

  // The data is recorded before the result is decided, so with failSends set, sent still shows
  // what the caller tried to write.
  bool SendAll(const char* data, size_t length) override {
    sent.append(data, length);
    return !failSends;
  }
  // Returns the number of bytes copied, -1 for a time-out and 0 for a closed stream. It never
  // waits, so scripted time-outs cost no test time. Each call counts in receives, those that time
  // out included.
  int Receive(char* buffer, int length, uint32_t timeoutMs) override {
    ++receives;
    lastTimeout = timeoutMs;
    if (_pieces.empty()) return closeAtEnd ? 0 : -1;
    // The marker starts with a zero byte, so no scripted server text equals it. It is used up by
    // one call, and the next call delivers the piece behind it, which is how a late reply is
    // played.
    if (_pieces.front() == kTimeOut) {
      _pieces.pop_front();
      return -1;
    }
    std::string& piece = _pieces.front();
    // A piece longer than the buffer stays at the front with its unread rest, so one long piece is
    // spread over several calls and never joined with the piece after it.
    const size_t n = std::min(piece.size(), static_cast<size_t>(length));
    piece.copy(buffer, n);
    piece.erase(0, n);
    if (piece.empty()) _pieces.pop_front();
    return static_cast<int>(n);
  }

  std::string sent;
  int receives = 0;
  uint32_t lastTimeout = 0;
  bool closeAtEnd = false;
  bool failSends = false;

 private:
  std::deque<std::string> _pieces;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The expected code comes from the last line of a reply, so "250-ok" followed by "554 no" reads as
// 554. An empty code stands for a reply that is malformed or never completed.
TEST(ReplyReader, ReadsWholeRepliesWhateverTheirPieces) {
  const std::string longLine = "250-" + std::string(300, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> codes;
  } cases[] = {
      {"one line", {"220 ready\r\n"}, {"220"}},
      {"split inside the code", {"2", "2", "0 ready\r", "\n"}, {"220"}},
      {"continuation lines", {"250-first\r\n250-AUTH LOGIN\r\n", "250 last\r\n"}, {"250"}},
      {"code of the last line", {"250-ok\r\n554 no\r\n"}, {"554"}},
      {"longer than the buffer", {longLine + "\r\n" + longLine + "\r\n354 go\r\n"}, {"354"}},
      {"two replies in one piece", {"220 a\r\n250 b\r\n"}, {"220", "250"}},
      {"bare line feeds", {"220 a\n250-b\n250 c\n"}, {"220", "250"}},
      {"code alone", {"250\r\n"}, {"250"}},
      {"no digits", {"hello\r\n"}, {""}},
      {"short line", {"25\r\n"}, {""}},
      {"line never ended", {"220 ready"}, {""}},
      {"continuation never ended", {"250-first\r\n"}, {""}},
  };
  for (const Case& c : cases) {
    ScriptedStream stream(c.pieces);
    Smtp::ReplyReader reader(stream);
    // One reader serves all codes of a case. With "220 a" and "250 b" in a single piece, the
    // second ReadCode has to find its line in what the first one left buffered, since the stream
    // has nothing more to give.
    for (const std::string& code : c.codes) EXPECT_EQ(reader.ReadCode(), code) << c.what;
  }
}

// The time-out covers the whole reply, not each receive, so a server sending one continuation line
// after another can't stretch the wait.
TEST(ReplyReader, GivesEachReceiveOnlyTheTimeLeft) {
  ScriptedStream stream({"250-a\r\n", "250 b\r\n"});
  Smtp::ReplyReader reader(stream);
  EXPECT_EQ(reader.ReadCode(5000), "250");
  // The first piece ends in a continuation line, which forces a second receive; lastTimeout below
  // is therefore the time left for that second one.
  EXPECT_EQ(stream.receives, 2);
  EXPECT_GT(stream.lastTimeout, 0u);
  // The bound includes 5000 because both receives may fall within the same millisecond.
  EXPECT_LE(stream.lastTimeout, 5000u);
}

// Here Receive returns 0 instead of -1 after the first line. The continuation line has already
// brought a 250, but without a last line it must not count as the code.
TEST(ReplyReader, ClosedStreamGivesNoCode) {
  ScriptedStream stream({"250-a\r\n"});
  stream.closeAtEnd = true;
  Smtp::ReplyReader reader(stream);
  EXPECT_EQ(reader.ReadCode(), "");
}

TEST(Recipients, SplitAtSemicolonsAndCommasKeepingSpaces) {
  // The empty entry between the two commas is dropped, while the space before the third address
  // stays part of it.
  EXPECT_EQ(Smtp::SplitRecipients("a@x.org;b@y.org,, c@z.org"),
            (std::vector<std::string>{"a@x.org", "b@y.org", " c@z.org"}));
  EXPECT_EQ(Smtp::SplitRecipients(";;,"), std::vector<std::string>{});
  EXPECT_EQ(Smtp::SplitRecipients("only@x.org"), std::vector<std::string>{"only@x.org"});
}

TEST(Transparency, DoublesLeadingPeriodsAndEndsEveryLineWithCrLf) {
  EXPECT_EQ(Smtp::MakeTransparent(".\r\n"), "..\r\n");
  // One period is added whatever the line starts with, so "..c" becomes "...c". The period inside
  // "d.e" is left alone, as only the first character of a line matters.
  EXPECT_EQ(Smtp::MakeTransparent("a\r\n.b\r\n..c\r\nd.e\r\n"), "a\r\n..b\r\n...c\r\nd.e\r\n");
  // A bare LF or CR ends a line too, so "\n.\n" cannot end the data early anywhere.
  EXPECT_EQ(Smtp::MakeTransparent("a\n.\nb\r.c\r\n"), "a\r\n..\r\nb\r\n..c\r\n");
  // The start of the text counts as the start of a line. A last line without a line end is given
  // none here.
  EXPECT_EQ(Smtp::MakeTransparent(".start"), "..start");
}

TEST(Boundary, FifteenDigitsTheSameWithinOneSecond) {
  const std::string a = Smtp::MakeBoundary();
  const std::string b = Smtp::MakeBoundary();
  ASSERT_EQ(a.size(), 15u);
  EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
  // The scale is a floating-point 1/32767: an integer one would make every digit 0.
  EXPECT_NE(a, std::string(15, '0'));
  // Both are seeded with the time in seconds; only a change of second between them differs.
  if (a != b) {
    // When the second changed between a and b, a third call made right after b is expected to
    // share the second of b, so the repeatability is still checked.
    EXPECT_EQ(Smtp::MakeBoundary(), b);
  }
}

// Without attachments the boundary passed in must not show up anywhere. The recipients go into one
// To header as written, not split, and the body gets the line end it lacks.
TEST(Message, PlainLayoutHasNoBoundary) {
  Smtp::Mail mail{"me@x.org", "a@y.org; b@z.org", "Hello", "Line one\r\nLine two", {}};
  EXPECT_EQ(Smtp::BuildMessage(mail, "123"),
            "From: <me@x.org>\r\n"
            "MIME-version: 1.0\r\n"
            "Content-Type: text/plain\r\n"
            "To: <a@y.org; b@z.org>\r\n"
            "Subject: Hello\r\n\r\n"
            "Line one\r\nLine two\r\n");
}

// With an attachment the body becomes the first part. The attachment data is placed as it is, so
// it has to be encoded already, and the last boundary carries two more hyphens to close the
// message.
TEST(Message, MultipartLayout) {
  Smtp::Mail mail{"me@x.org", "a@y.org", "S", "Body", {{"f.bin", "application/octet-stream", "base64", "AAEC"}}};
  EXPECT_EQ(Smtp::BuildMessage(mail, "B1"),
            "From: <me@x.org>\r\n"
            "MIME-version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"B1\"\r\n"
            "To: <a@y.org>\r\n"
            "Subject: S\r\n\r\n"
            "--B1\r\nContent-Type: text/plain\r\n\r\nBody\r\n"
            "--B1\r\n"
            "Content-Type: application/octet-stream; name=\"f.bin\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"f.bin\"\r\n\r\n"
            "AAEC\r\n"
            "--B1--\r\n");
}

TEST(Base64, StandardAlphabetFillAndLines) {
  EXPECT_EQ(MailBase64::Encode(""), "");
  EXPECT_EQ(MailBase64::Encode("f"), "Zg==");
  EXPECT_EQ(MailBase64::Encode("fo"), "Zm8=");
  EXPECT_EQ(MailBase64::Encode("foo"), "Zm9v");
  // The explicit length keeps the zero byte in the input. The 24 bits split into the values 63,
  // 63, 56 and 0, which covers the slash at the end of the alphabet.
  EXPECT_EQ(MailBase64::Encode(std::string("\xff\xfe\x00", 3)), "//4A");
  // 120 bytes are 160 characters: lines of 76, 76 and 8, with no line end after the last.
  const std::string wrapped = MailBase64::Encode(std::string(120, 'a'), 76);
  // 57 bytes fill exactly 76 characters without padding, so the expected text can be put together
  // from separately encoded chunks: 57 + 57 + 6 = 120 bytes.
  EXPECT_EQ(wrapped, MailBase64::Encode(std::string(57, 'a')) + "\r\n" + MailBase64::Encode(std::string(57, 'a')) +
                         "\r\n" + MailBase64::Encode(std::string(6, 'a')));
  // Input that fills one line exactly gets no line end: the size is 76, not 78.
  EXPECT_EQ(MailBase64::Encode(std::string(57, 'a'), 76).size(), 76u);
}

const std::string kEhloReply = Lines({"250-mail.test", "250-AUTH LOGIN", "250 HELP"});

// Each reply answers one step, and the sent text is compared whole, so an extra, missing or
// misplaced command fails the case. A server that refuses AUTH LOGIN itself still counts as
// connected; a refused user name or password does not.
TEST(SessionOpen, OutcomesOfGreetingAndLogin) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    ConnectionStatus status;
    std::string sent;
  } cases[] = {
      {"login accepted",
       {"220 hi\r\n", kEhloReply, "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n"},
       Connected,
       "EHLO [10.0.0.1]\r\nAUTH LOGIN\r\ndXNlcg==\r\ncGFzcw==\r\n"},
      {"EHLO refused, HELO taken", {"220 hi\r\n", "502 no\r\n", "250 ok\r\n", "502 no\r\n"}, Connected,
       "EHLO [10.0.0.1]\r\nHELO [10.0.0.1]\r\nAUTH LOGIN\r\n"},
      {"greeting not 220", {"554 go away\r\n"}, ConnectingFailed, ""},
      {"EHLO and HELO refused", {"220 hi\r\n", "500 no\r\n", "501 no\r\n"}, GreetingFailed,
       "EHLO [10.0.0.1]\r\nHELO [10.0.0.1]\r\n"},
      {"no login offered", {"220 hi\r\n", kEhloReply, "502 not here\r\n"}, Connected,
       "EHLO [10.0.0.1]\r\nAUTH LOGIN\r\n"},
      {"user refused", {"220 hi\r\n", kEhloReply, "334 x\r\n", "535 no\r\n"}, AuthenticationFailed,
       "EHLO [10.0.0.1]\r\nAUTH LOGIN\r\ndXNlcg==\r\n"},
      {"password refused", {"220 hi\r\n", kEhloReply, "334 x\r\n", "334 y\r\n", "535 no\r\n"},
       AuthenticationFailed, "EHLO [10.0.0.1]\r\nAUTH LOGIN\r\ndXNlcg==\r\ncGFzcw==\r\n"},
      {"silent server", {}, ConnectingFailed, ""},
  };
  for (const Case& c : cases) {
    ScriptedStream stream(c.replies);
    Smtp::Session session(stream);
    // The client speaks only after a 220. That is why a silent server and a 554 greeting both give
    // ConnectingFailed with nothing sent.
    EXPECT_EQ(session.Open("10.0.0.1", "user", "pass"), c.status) << c.what;
    EXPECT_EQ(stream.sent, c.sent) << c.what;
  }
}

// Empty texts encode to nothing, so the user name and the password each go out as a bare line end.
// The session doesn't skip the login on its own account.
TEST(SessionOpen, EmptyLoginIsStillTried) {
  ScriptedStream stream({"220 hi\r\n", kEhloReply, "334 x\r\n", "334 y\r\n", "235 ok\r\n"});
  Smtp::Session session(stream);
  EXPECT_EQ(session.Open("1.2.3.4", "", ""), Connected);
  EXPECT_EQ(stream.sent, "EHLO [1.2.3.4]\r\nAUTH LOGIN\r\n\r\n\r\n");
}

// After a refusal the session sends RSET, which drops the half-built mail on the server, and the
// last scripted reply answers it. One refused recipient fails the whole mail, even when another
// was accepted.
TEST(SessionSend, RefusedStepsEndWithRset) {
  const Smtp::Mail mail{"me@x.org", "a@y.org,b@z.org", "S", "B", {}};
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    ConnectionStatus status;
    std::string sentStart;
    bool rset;
  } cases[] = {
      {"sent", {"250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n"}, MailSent,
       "MAIL FROM: <me@x.org>\r\nRCPT TO: <a@y.org>\r\nRCPT TO: <b@z.org>\r\nDATA\r\nFrom: <me@x.org>\r\n",
       false},
      {"sender refused", {"550 no\r\n", "250 reset\r\n"}, SendingMailFailed, "MAIL FROM: <me@x.org>\r\nRSET\r\n",
       true},
      {"second recipient refused", {"250 ok\r\n", "250 ok\r\n", "550 no\r\n", "250 reset\r\n"}, SendingMailFailed,
       "MAIL FROM: <me@x.org>\r\nRCPT TO: <a@y.org>\r\nRCPT TO: <b@z.org>\r\nRSET\r\n", true},
      {"data refused", {"250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "451 no\r\n", "250 reset\r\n"}, SendingMailFailed,
       "MAIL FROM: <me@x.org>\r\nRCPT TO: <a@y.org>\r\nRCPT TO: <b@z.org>\r\nDATA\r\nRSET\r\n", true},
      {"message refused", {"250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "554 no\r\n", "250 r\r\n"},
       SendingMailFailed, "MAIL FROM: <me@x.org>\r\nRCPT TO: <a@y.org>\r\nRCPT TO: <b@z.org>\r\nDATA\r\n", true},
  };
  for (const Case& c : cases) {
    ScriptedStream stream(c.replies);
    Smtp::Session session(stream);
    EXPECT_EQ(session.Send(mail), c.status) << c.what;
    // Only the start is compared, because in the cases that get past DATA the message text follows
    // it.
    EXPECT_EQ(stream.sent.compare(0, std::string(c.sentStart).size(), c.sentStart), 0) << c.what << "\n" << stream.sent;
    // The size test comes first because the subtraction is unsigned: with fewer than 6 bytes sent
    // it would wrap to a huge position and compare would throw.
    const bool endsWithRset = stream.sent.size() >= 6 && stream.sent.compare(stream.sent.size() - 6, 6, "RSET\r\n") == 0;
    EXPECT_EQ(endsWithRset, c.rset) << c.what;
  }
}

// A reply that never arrives may still come later, and would answer the next command: the
// session gives the step's failure, sends nothing more and asks to be closed.
TEST(SessionSend, MissingReplyBreaksTheSessionWithoutRset) {
  // Send is called without Open, so the scripts begin with the reply to MAIL FROM.
  const Smtp::Mail mail{"me@x.org", "a@y.org", "S", "B", {}};
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    std::string sent;
  } cases[] = {
      {"no reply to MAIL FROM", {}, "MAIL FROM: <me@x.org>\r\n"},
      {"no reply to RCPT TO", {"250 ok\r\n"}, "MAIL FROM: <me@x.org>\r\nRCPT TO: <a@y.org>\r\n"},
      {"half a reply to DATA", {"250 ok\r\n", "250 ok\r\n", "35"},
       "MAIL FROM: <me@x.org>\r\nRCPT TO: <a@y.org>\r\nDATA\r\n"},
  };
  for (const Case& c : cases) {
    ScriptedStream stream(c.replies);
    Smtp::Session session(stream);
    // The "35" of the last case has no line end, so it is no reply at all and is handled like
    // silence, not like a refusal.
    EXPECT_EQ(session.Send(mail), SendingMailFailed) << c.what;
    EXPECT_TRUE(session.Broken()) << c.what;
    EXPECT_EQ(stream.sent, c.sent) << c.what;
  }
  // For contrast, a complete 550 leaves commands and replies in step: RSET gets its own answer and
  // the session isn't broken.
  ScriptedStream refused({"550 no\r\n", "250 reset\r\n"});
  Smtp::Session session(refused);
  EXPECT_EQ(session.Send(mail), SendingMailFailed);
  EXPECT_FALSE(session.Broken());  // a refusal keeps the session usable after RSET
}

// A greeting reply that comes after its time-out would answer the next command: the session
// gives up on the greeting and sends nothing more, so no later step reads a stale reply.
TEST(SessionOpen, GreetingReplyThatTimesOutEndsTheGreeting) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    std::string sent;
  } cases[] = {
      {"EHLO reply late", {"220 hi\r\n", kTimeOut, kEhloReply, "250 ok\r\n", "334 x\r\n"}, "EHLO [10.0.0.1]\r\n"},
      {"EHLO reply never", {"220 hi\r\n"}, "EHLO [10.0.0.1]\r\n"},
      {"EHLO reply cut short", {"220 hi\r\n", "250-mail.test\r\n250-AU", kTimeOut, "TH LOGIN\r\n250 HELP\r\n"},
       "EHLO [10.0.0.1]\r\n"},
      {"HELO reply late", {"220 hi\r\n", "502 no\r\n", kTimeOut, "250 ok\r\n", "334 x\r\n"},
       "EHLO [10.0.0.1]\r\nHELO [10.0.0.1]\r\n"},
  };
  // The late pieces stay in the script behind the time-out. A session that read on would take them
  // as answers and send more, which the exact comparison of the sent text would show.
  for (const Case& c : cases) {
    ScriptedStream stream(c.replies);
    // This 250 is the session's time-out in milliseconds, not a reply code.
    Smtp::Session session(stream, 250);
    EXPECT_EQ(session.Open("10.0.0.1", "user", "pass"), GreetingFailed) << c.what;
    EXPECT_TRUE(session.Broken()) << c.what;
    EXPECT_EQ(stream.sent, c.sent) << c.what;
    EXPECT_LE(stream.lastTimeout, 250u) << c.what;  // the session's own time-out
  }
}

TEST(SessionOpen, MissingReplyToAuthLoginFailsTheLogin) {
  ScriptedStream stream({"220 hi\r\n", kEhloReply});
  Smtp::Session session(stream);
  // Silence after AUTH LOGIN differs from a 502: the refusal means no login is offered and gives
  // Connected, while a missing reply fails the login and breaks the session.
  EXPECT_EQ(session.Open("10.0.0.1", "user", "pass"), AuthenticationFailed);
  EXPECT_TRUE(session.Broken());
  EXPECT_EQ(stream.sent, "EHLO [10.0.0.1]\r\nAUTH LOGIN\r\n");

  // A late 334 is not taken as the answer to the user name.
  ScriptedStream late({"220 hi\r\n", kEhloReply, kTimeOut, "334 x\r\n", "334 y\r\n", "235 ok\r\n"});
  Smtp::Session lateSession(late);
  EXPECT_EQ(lateSession.Open("10.0.0.1", "user", "pass"), AuthenticationFailed);
  EXPECT_EQ(late.sent, "EHLO [10.0.0.1]\r\nAUTH LOGIN\r\n");
}

TEST(SessionSend, MessageEndsWithOneTerminatorAfterTransparency) {
  ScriptedStream stream({"250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n"});
  Smtp::Session session(stream);
  // The body holds a line with a single period, which would end the data too soon if sent
  // unchanged. It goes out as "..", ".second" as "..second", and only then comes the real
  // terminator.
  const Smtp::Mail mail{"me@x.org", "a@y.org", "S", "first\r\n.\r\n.second", {}};
  ASSERT_EQ(session.Send(mail), MailSent);
  const std::string tail = "Subject: S\r\n\r\nfirst\r\n..\r\n..second\r\n.\r\n";
  // Stops the test before the unsigned subtraction below can wrap on a short text.
  ASSERT_GE(stream.sent.size(), tail.size());
  EXPECT_EQ(stream.sent.substr(stream.sent.size() - tail.size()), tail);
}

// A CR or LF in one of these texts would end its line and start a new header or command, so the
// mail is refused before MAIL FROM. Line breaks in the body are allowed.
TEST(SessionSend, LineBreaksInHeaderTextsSendNothing) {
  Smtp::Mail base{"me@x.org", "a@y.org", "S", "body\r\nmay have lines", {{"f", "text/plain", "base64", "QQ=="}}};
  // Each copy gets one bad field, so every check has to work alone. Lone CR and lone LF are
  // covered as well as the pair.
  std::vector<Smtp::Mail> bad(7, base);
  bad[0].sender = "me@x.org>\r\nRCPT TO: <evil@x.org";
  bad[1].recipients = "a@y.org\r\nDATA";
  bad[2].subject = "S\nBcc: evil@x.org";
  bad[3].attachments[0].fileName = "f\r\nX: y";
  bad[4].attachments[0].contentType = "text/plain\r";
  bad[5].attachments[0].transferEncoding = "base64\n";
  bad[6].recipients = "a@y.org;\rb@z.org";
  for (const Smtp::Mail& mail : bad) {
    // The 250 is there so that a session which did send MAIL FROM would get an answer and carry
    // on, leaving its commands in sent.
    ScriptedStream stream({"250 ok\r\n"});
    Smtp::Session session(stream);
    EXPECT_EQ(session.Send(mail), SendingMailFailed);
    EXPECT_EQ(stream.sent, "");
  }
}

}  // namespace
