/*
 * Keeps a copy of one optional peer address. Setting null puts back the unassigned address, after
 * which the getter returns null and asking for the port throws instead of returning a meaningless
 * number.
 */
#include "Daz_HostLocator.h"

#include <stdexcept>

Daz_HostLocator::Daz_HostLocator() { SetChannelName("HostLocator"); }

const SystemAddress* Daz_HostLocator::GetSystemAddress() { return _has ? &_address : nullptr; }

void Daz_HostLocator::SetSystemAddress(const SystemAddress* address) {
  _has = address != nullptr;
  _address = address ? *address : UNASSIGNED_SYSTEM_ADDRESS;
}

uint16_t Daz_HostLocator::GetPort() const {
  if (!_has) throw std::runtime_error("No system address set.");
  return _address.port;
}

CHANNEL_PLUGIN_ENTRY(Daz_HostLocator, "HostLocator", Daz_HostLocator::TypeGuid(), Daz_HostLocator::TypeGuid())
