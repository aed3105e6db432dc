// Texts and messages every channel shares: formatting into the message buffer, bounded
// printing, the assertion report, the levelled log, the default link record and the
// time-stamped log lines.
//
// The message buffer and the result text are per source file (every function here that
// touches them has internal linkage) and per thread: a channel that runs below a
// separate-thread channel formats into its own thread's buffer. Within one thread a text
// returned by FormatString stays valid until the next FormatString of that source file.
//
// The assertion report is delivered in one form per deliverable, chosen by the compile
// definition CHANNELS_REPORT_FORM (framework_report_form() in src/main/CMakeLists.txt):
//   CHANNELS_REPORT_SINK (1, default)  the host's level-1 debug sink;
//   CHANNELS_REPORT_LOG  (2)           LogMessage at level 1;
//   CHANNELS_REPORT_CRT  (3)           the level-1 sink, then the run-time assertion report
//                                      "(" condition ") && 0" with the file and line.
// In form 3 a null format or buffer given to FormatString or SafeSprintf raises the
// run-time report alone; in forms 1 and 2 they report nothing of their own.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ChannelType.h"
#include "Engine.h"
#include "crt.h"

#define CHANNELS_REPORT_SINK 1
#define CHANNELS_REPORT_LOG 2
#define CHANNELS_REPORT_CRT 3
#ifndef CHANNELS_REPORT_FORM
#define CHANNELS_REPORT_FORM CHANNELS_REPORT_SINK
#endif
#if CHANNELS_REPORT_FORM != CHANNELS_REPORT_SINK && CHANNELS_REPORT_FORM != CHANNELS_REPORT_LOG && \
    CHANNELS_REPORT_FORM != CHANNELS_REPORT_CRT
#error "CHANNELS_REPORT_FORM must be CHANNELS_REPORT_SINK, CHANNELS_REPORT_LOG or CHANNELS_REPORT_CRT"
#endif

#define CHANNELS_PRINTF_LIKE(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))

namespace PelmMathLib {

struct Vec2 {
  float x, y;
  Vec2() : x(0.0f), y(0.0f) {}
  Vec2(float x_, float y_) : x(x_), y(y_) {}
};

struct Vec3 {
  float x, y, z;
  Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
  Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

}  // namespace PelmMathLib

// Message buffer: 20481 characters; FormatString writes at most 20480 including the
// terminator, the assertion report the whole buffer.
constexpr unsigned kMessageBufferSize = 20481;
constexpr unsigned kFormatStringBound = 20480;

struct MessageBufferState {
  char text[kMessageBufferSize];
  unsigned length;  // kept by AssertBufPrint for AssertBufAppend
};

static inline MessageBufferState& MessageBuffer() {
  static thread_local MessageBufferState state{};
  return state;
}

static inline std::string& FormatStringResult() {
  static thread_local std::string result;
  return result;
}

// The run-time report of a null argument (form 3 only).
#if CHANNELS_REPORT_FORM == CHANNELS_REPORT_CRT
#define CHANNELS_RUNTIME_CHECK(condition) crt::ReportAssertion("(" #condition ") && 0", __FILE__, __LINE__)
#else
#define CHANNELS_RUNTIME_CHECK(condition) ((void)0)
#endif

// Copies at most size - 1 characters of a text as plain characters and always terminates;
// a null text gives an empty one. Nothing is written for size 0.
template <class Char>
inline void CopyPlainText(Char* destination, size_t size, const Char* source) {
  if (!destination || size == 0) return;
  size_t n = 0;
  if (source)
    while (n + 1 < size && source[n] != Char(0)) {
      destination[n] = source[n];
      ++n;
    }
  destination[n] = Char(0);
}

static inline unsigned ClampWritten(int written, unsigned bound) {
  if (written < 0 || bound == 0) return 0;
  return static_cast<unsigned>(written) < bound ? static_cast<unsigned>(written) : bound - 1;
}

static inline const char* FormatString(const char* Src, ...) CHANNELS_PRINTF_LIKE(1, 2);
static inline const char* FormatString(const char* Src, ...) {
  MessageBufferState& buffer = MessageBuffer();
  std::string& result = FormatStringResult();
  if (!Src) {
    CHANNELS_RUNTIME_CHECK(Src);
    result.clear();
    return result.c_str();
  }
  va_list args;
  va_start(args, Src);
  int written = std::vsnprintf(buffer.text, kFormatStringBound, Src, args);
  va_end(args);
  if (written < 0) buffer.text[0] = '\0';
  result.assign(buffer.text);
  return result.c_str();
}

static inline char* SafeSprintf(char* Dest, unsigned size, const char* Src, ...) CHANNELS_PRINTF_LIKE(3, 4);
static inline char* SafeSprintf(char* Dest, unsigned size, const char* Src, ...) {
  if (!Dest) {
    CHANNELS_RUNTIME_CHECK(Dest);
    return Dest;
  }
  if (size == 0) return Dest;
  if (!Src) {
    CHANNELS_RUNTIME_CHECK(Src);
    Dest[0] = '\0';
    return Dest;
  }
  va_list args;
  va_start(args, Src);
  int written = std::vsnprintf(Dest, size, Src, args);
  va_end(args);
  if (written < 0) Dest[0] = '\0';
  return Dest;
}

// Formats at the start of the message buffer and keeps the length written.
static inline const char* AssertBufPrint(const char* format, ...) CHANNELS_PRINTF_LIKE(1, 2);
static inline const char* AssertBufPrint(const char* format, ...) {
  MessageBufferState& buffer = MessageBuffer();
  buffer.text[0] = '\0';
  buffer.length = 0;
  if (!format) return buffer.text;
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer.text, kMessageBufferSize, format, args);
  va_end(args);
  buffer.length = ClampWritten(written, kMessageBufferSize);
  buffer.text[buffer.length] = '\0';
  return buffer.text;
}

// head + "()."; a null tail writes the head alone.
static inline const char* AssertBufBegin(const char* head, const char* tail = "().") {
  if (!head) head = "";
  return tail ? AssertBufPrint("%s%s", head, tail) : AssertBufPrint("%s", head);
}

// Formats at the kept length, within 20480 characters in all; returns the whole buffer.
static inline const char* AssertBufAppendV(const char* format, va_list args) {
  MessageBufferState& buffer = MessageBuffer();
  if (!format || buffer.length + 1 >= kFormatStringBound) return buffer.text;
  unsigned bound = kFormatStringBound - buffer.length;
  int written = std::vsnprintf(buffer.text + buffer.length, bound, format, args);
  buffer.length += ClampWritten(written, bound);
  buffer.text[buffer.length] = '\0';
  return buffer.text;
}
static inline const char* AssertBufAppend(const char* format, ...) CHANNELS_PRINTF_LIKE(1, 2);
static inline const char* AssertBufAppend(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = AssertBufAppendV(format, args);
  va_end(args);
  return text;
}

// Levels 0 to 3 go to the host sink of that level; any other level is dropped.
inline void LogMessage(const char* text, unsigned level) {
  if (!text || level > 3) return;
  ShowDebugMessage(text, static_cast<int>(level));
}

// Delivers the report in the message buffer; condition is the failed expression (or the
// method's own message) that the run-time report quotes.
static inline void DeliverAssertion(const char* condition, const char* file, int line) {
  const char* text = MessageBuffer().text;
#if CHANNELS_REPORT_FORM == CHANNELS_REPORT_SINK
  (void)condition, (void)file, (void)line;
  ShowDebugMessage(text, 1);
#elif CHANNELS_REPORT_FORM == CHANNELS_REPORT_LOG
  (void)condition, (void)file, (void)line;
  LogMessage(text, 1);
#else
  ShowDebugMessage(text, 1);
  std::string expression = std::string("(") + (condition ? condition : "") + ") && 0";
  crt::ReportAssertion(expression.c_str(), file, line);
#endif
}

// head + "()." + condition, the condition taken as plain characters.
static inline void AssertReport(const char* head, const char* condition, const char* file, int line) {
  AssertBufBegin(head);
  AssertBufAppend("%s", condition ? condition : "");
  DeliverAssertion(condition, file, line);
}
static inline void AssertReport(const std::string& head, const char* condition, const char* file, int line) {
  AssertReport(head.c_str(), condition, file, line);
}

// head + "()." + the method's own message formatted with its arguments.
static inline void AssertReportV(const char* head, const char* file, int line, const char* format, va_list args) {
  AssertBufBegin(head);
  MessageBufferState& buffer = MessageBuffer();
  unsigned start = buffer.length;
  AssertBufAppendV(format, args);
  std::string message(buffer.text + start);
  DeliverAssertion(message.c_str(), file, line);
}
static inline void AssertReportF(const char* head, const char* file, int line, const char* format, ...)
    CHANNELS_PRINTF_LIKE(4, 5);
static inline void AssertReportF(const char* head, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AssertReportV(head, file, line, format, args);
  va_end(args);
}
static inline void AssertReportF(const std::string& head, const char* file, int line, const char* format, ...)
    CHANNELS_PRINTF_LIKE(4, 5);
static inline void AssertReportF(const std::string& head, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AssertReportV(head.c_str(), file, line, format, args);
  va_end(args);
}

// A failed check is reported and execution goes on. head is a text or a std::string,
// evaluated only when the check fails.
#define CF_ASSERT(head, condition)                                       \
  do {                                                                   \
    if (!(condition)) AssertReport((head), #condition, __FILE__, __LINE__); \
  } while (0)
// Reports the method's own message: CF_ASSERT_MSG(head, "InvalidMode[%u]", mode).
#define CF_ASSERT_MSG(head, ...) AssertReportF((head), __FILE__, __LINE__, __VA_ARGS__)

// Assertion heads spell a class template's instantiation as "class " + the class name per
// argument, separated by a comma without a space. A deliverable declares the spelling of
// its own class once, at global scope, after a declaration of the class and before the class
// uses the templates: class Daz_VovEzada; CHANNEL_CLASS_NAME(Daz_VovEzada);
template <class T>
struct ChannelClassName;  // undefined: a missing CHANNEL_CLASS_NAME fails to compile

#define CHANNEL_CLASS_NAME(Class)                      \
  template <>                                          \
  struct ChannelClassName<Class> {                     \
    static constexpr const char* value = "class " #Class; \
  }

class R3o_Channel;
class Daz_FloatChannel;
class Daz_StringChannel;
class Daz_VectorChannel;
class Daz_MatrixChannel;
class Daz_DX8_D3DDeviceUse;
class Daz_DX8_ObjectDataChannel;
CHANNEL_CLASS_NAME(R3o_Channel);
CHANNEL_CLASS_NAME(Daz_FloatChannel);
CHANNEL_CLASS_NAME(Daz_StringChannel);
CHANNEL_CLASS_NAME(Daz_VectorChannel);
CHANNEL_CLASS_NAME(Daz_MatrixChannel);
CHANNEL_CLASS_NAME(Daz_DX8_D3DDeviceUse);
CHANNEL_CLASS_NAME(Daz_DX8_ObjectDataChannel);

// TemplateHead<Daz_FloatChannel, Daz_VovEzada>("MultiModeChannel", "AddMode") gives
// "MultiModeChannel<class Daz_FloatChannel,class Daz_VovEzada>::AddMode".
template <class... Args>
std::string TemplateHead(const char* templateName, const char* method) {
  const char* names[] = {ChannelClassName<Args>::value...};
  std::string head = templateName;
  head += '<';
  for (size_t i = 0; i < sizeof...(Args); ++i) {
    if (i) head += ',';
    head += names[i];
  }
  head += ">::";
  head += method;
  return head;
}

// The default link record: accepts every type, a list of positions, argument 1.
static inline void InitChildCreation(ChildCreation* child) {
  if (!child) {
    AssertReport("InitChildCreation", "child", __FILE__, __LINE__);
    return;
  }
  child->acceptedType = ChannelType();
  child->acceptedType.typeGuid = HostTypes::AnyType;
  child->acceptedType.baseGuid = HostTypes::AnyType;
  child->createIndex = -1;
  child->flag1 = 0;
  child->flag2 = 0;
  child->hasExistingInfo = 0;
  std::memset(child->linkName, 0, sizeof(child->linkName));
  child->furtherGuid = GUID{};
  child->existingInfo = nullptr;
  child->argument = 1;
}
static inline void InitChildCreation(ChildCreation& child) { InitChildCreation(&child); }

// A link record from the defaults with the accepted type and its text, the link's name, its
// create index (its position, or -1 for a list) and the creation argument.
static inline ChildCreation LinkFromDefaults(const char* name, const GUID& type, const char* typeName, int createIndex,
                                             int argument = 1) {
  ChildCreation record;
  InitChildCreation(&record);
  record.acceptedType.typeGuid = type;
  CopyPlainText(record.acceptedType.name, sizeof(record.acceptedType.name), typeName);
  CopyPlainText(record.linkName, sizeof(record.linkName), name);
  record.createIndex = createIndex;
  record.argument = argument;
  return record;
}

// Time-stamped log lines: "yy/mm/dd hh:mm:ss > " in local time. The forms taking a time
// write that time instead of the clock's.
inline std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

inline void FormatLogStamp(char (&out)[128], const std::tm& when) {
  std::snprintf(out, sizeof(out), "%02hu/%02hu/%02hu %02hu:%02hu:%02hu > ",
                static_cast<unsigned short>((when.tm_year + 1900) % 100),
                static_cast<unsigned short>(when.tm_mon + 1), static_cast<unsigned short>(when.tm_mday),
                static_cast<unsigned short>(when.tm_hour), static_cast<unsigned short>(when.tm_min),
                static_cast<unsigned short>(when.tm_sec));
}

// 1 for a null stream, else 0.
inline int WriteLogStamp(FILE* file, const std::tm& when) {
  if (!file) return 1;
  char stamp[128];
  FormatLogStamp(stamp, when);
  std::fputs(stamp, file);
  return 0;
}
inline int WriteLogStamp(FILE* file) { return file ? WriteLogStamp(file, LocalTimeNow()) : 1; }

// Appends the stamp and the text as it stands (no line end); 1 when nothing was written.
inline int AppendLogLine(const char* path, const char* text, const std::tm& when) {
  if (!path || !text) return 1;
  FILE* file = std::fopen(path, "a");
  if (!file) return 1;
  WriteLogStamp(file, when);
  std::fputs(text, file);
  std::fclose(file);
  return 0;
}
inline int AppendLogLine(const char* path, const char* text) {
  if (!path || !text) return 1;
  return AppendLogLine(path, text, LocalTimeNow());
}
