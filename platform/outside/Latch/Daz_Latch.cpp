/*
 * The mutex is created unnamed and initially unowned; the destructor skips CloseHandle when
 * creation returned null.
 */
#include "Daz_Latch.h"

Daz_Latch::Daz_Latch() : _mutex(CreateMutexA(nullptr, FALSE, nullptr)) {
  SetChannelName("Latch");
  SetChildCreationCount(0);
}

Daz_Latch::~Daz_Latch() {
  if (_mutex) CloseHandle(_mutex);
}

CHANNEL_PLUGIN_ENTRY(Daz_Latch, "Latch", Daz_Latch::TypeGuid(), Daz_Latch::TypeGuid())
