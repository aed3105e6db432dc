/*
 * Formats connection counters as text in the caller's buffer. StatisticsToString passes its lines
 * to one Writer, which appends where the last one ended, so a buffer that is too small yields a
 * cut but terminated text, and the result is still true.
 */
#include <cstdio>

#include "RakNetStatistics.h"

namespace {

// Appends to the buffer, cutting at its end.
struct Writer {
  char* buffer;
  unsigned int size;
  unsigned int used = 0;
  void operator()(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0) {
    // One byte left has room for the terminator alone, so a full buffer turns later calls into
    // no-ops.
    if (used + 1 >= size) return;
    const int n = std::snprintf(buffer + used, size - used, format, a, b, c, d, e);
    // snprintf returns the length it wanted, not the length it wrote. Clamping to size - 1 keeps
    // size - used from wrapping: with 8 bytes, the first long line leaves used at 7.
    if (n > 0) used = used + static_cast<unsigned int>(n) < size ? used + static_cast<unsigned int>(n) : size - 1;
  }
};

uint32_t Sum(const uint32_t* v, int n) {
  uint32_t s = 0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s;
}

}  // namespace

bool StatisticsToString(const RakNetStatistics* s, char* buffer, unsigned int size, int verbosityLevel) {
  if (!s || !buffer || size == 0) return false;
  buffer[0] = '\0';
  Writer w{buffer, size};
  if (verbosityLevel >= 2) {
    w("Bytes sent:              %10u %10u %10u %10u (system, high, medium, low)\n", s->bytesSent[0], s->bytesSent[1],
      s->bytesSent[2], s->bytesSent[3]);
    w("Messages sent:           %10u %10u %10u %10u\n", s->messagesSent[0], s->messagesSent[1], s->messagesSent[2],
      s->messagesSent[3]);
    const uint32_t* m = s->messagesSentPerReliability;
    w("Messages by reliability: %10u %10u %10u %10u %10u\n", m[0], m[1], m[2], m[3], m[4]);
    const uint32_t* b = s->bytesSentPerReliability;
    w("Bytes by reliability:    %10u %10u %10u %10u %10u\n", b[0], b[1], b[2], b[3], b[4]);
  } else {
    w("Bytes sent: %u\n", Sum(s->bytesSent, NUMBER_OF_PRIORITIES));
    w("Messages sent: %u\n", Sum(s->messagesSent, NUMBER_OF_PRIORITIES));
  }
  w("Bytes received: %u\n", s->bytesReceived);
  w("Messages received: %u\n", s->messagesReceived);
  if (verbosityLevel >= 1) {
    w("Resends: %u\n", s->resends);
    w("Round trip [ms]: %u\n", s->roundTripMs);
  }
  return true;
}
