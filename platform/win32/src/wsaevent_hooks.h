// What the socket calls tell the network-event records (wsaevent.cpp).
#pragma once
#include "winsock2.h"

namespace win32_detail {

// A recv on the socket: FD_READ may be recorded again.
void WsaNoteReceive(SOCKET s);
// A send that would have blocked: FD_WRITE is recorded once the socket takes data again.
void WsaNoteSendBlocked(SOCKET s);
// The socket is about to be closed: its record goes.
void WsaForgetSocket(SOCKET s);

}  // namespace win32_detail
