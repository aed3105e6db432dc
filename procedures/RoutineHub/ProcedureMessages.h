// Messages of the procedure libraries: head + "()." + the text, through LogMessage at a level
// (1 for messages, 2 for traces). Texts from channels and files are arguments, never formats.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Defines/UsefulDefines.h"

static inline void LogHeadMessage(unsigned level, const char* head, const char* format, ...)
    CHANNELS_PRINTF_LIKE(3, 4);
static inline void LogHeadMessage(unsigned level, const char* head, const char* format, ...) {
  AssertBufBegin(head);
  va_list args;
  va_start(args, format);
  const char* text = AssertBufAppendV(format, args);
  va_end(args);
  LogMessage(text, level);
}
