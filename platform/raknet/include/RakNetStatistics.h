// Traffic figures of an endpoint or of one connection, and their text form.
#pragma once
#include <cstdint>

#include "RakNetTypes.h"

struct RakNetStatistics {
  uint32_t messagesSent[NUMBER_OF_PRIORITIES];
  uint32_t bytesSent[NUMBER_OF_PRIORITIES];
  uint32_t messagesSentPerReliability[NUMBER_OF_RELIABILITIES];
  uint32_t bytesSentPerReliability[NUMBER_OF_RELIABILITIES];
  uint32_t messagesReceived;
  uint32_t bytesReceived;
  uint32_t resends;      // packets the transport sent again
  uint32_t roundTripMs;  // last measured, 0 when unknown
};

// Writes the figures as text into buffer (at most size bytes, always terminated).
// verbosityLevel 0: sent and received totals; 1: adds resends and round trip; 2 (the most
// detailed): a column per priority ("Bytes sent:" first) and the per-reliability counts.
// False for a null record or buffer, or size 0.
bool StatisticsToString(const RakNetStatistics* s, char* buffer, unsigned int size, int verbosityLevel);
