// Winsock 2 over BSD sockets. The calls both systems share (socket, connect, bind, listen,
// accept, select and fd_set, getsockname, setsockopt, htons, inet_addr ...) are the system's
// own; this header adds what only Windows has and makes send and recv behave as there:
//
// - send(s, buf, len, flags) is a macro for win32_send, which always adds MSG_NOSIGNAL, so a
//   closed peer gives SOCKET_ERROR with WSAECONNRESET instead of killing the process with
//   SIGPIPE; on a blocking socket it sends the whole buffer as Windows does. Every call
//   written as a call in code that includes this header goes through it. Include this header
//   after other libraries' headers, so that a member of theirs named send or recv is not
//   renamed.
// - recv(s, buf, len, flags) is a macro for win32_recv, which reports a receive time-out on a
//   blocking socket as WSAETIMEDOUT (the system reports it as "would block").
// - SO_RCVTIMEO and SO_SNDTIMEO take a struct timeval here, not a DWORD of milliseconds; a
//   DWORD is refused by setsockopt (SOCKET_ERROR, WSAEINVAL).
// - Address lengths (accept, getsockname, getpeername) are socklen_t, not int.
// - select's first argument counts: pass the highest socket plus one.
// - closesocket also wakes any thread blocked on the socket (accept returns an error, recv
//   returns 0), as closing a socket does on Windows. Closing a descriptor that another thread
//   is about to use races with it (the number may be reused); to stop such a thread cleanly,
//   shutdown(s, SD_BOTH), wait for the thread, then closesocket.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include "windows.h"

// A socket is the system's descriptor.
typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct in_addr IN_ADDR;

#define SD_RECEIVE SHUT_RD
#define SD_SEND SHUT_WR
#define SD_BOTH SHUT_RDWR

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// Error codes.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// Counted: every successful WSAStartup needs one WSACleanup. The version obtained is the
// requested one, capped at 2.2; a request below 1.0 is refused with WSAVERNOTSUPPORTED.
WIN32_API int WSAStartup(WORD versionRequested, LPWSADATA data);
WIN32_API int WSACleanup();
// Test hook: the number of WSAStartup calls not yet matched by WSACleanup.
WIN32_API int Win32WinsockStartupCount();

// The calling thread's last socket error, mapped from the system's error number.
WIN32_API int WSAGetLastError();
WIN32_API void WSASetLastError(int error);

WIN32_API int closesocket(SOCKET s);
// Supports FIONBIO (non-zero *argument: non-blocking); other commands give WSAEINVAL.
WIN32_API int ioctlsocket(SOCKET s, long command, u_long* argument);

WIN32_API int win32_send(SOCKET s, const void* buffer, int length, int flags);
WIN32_API int win32_recv(SOCKET s, void* buffer, int length, int flags);
#define send(s, buffer, length, flags) win32_send((s), (buffer), (length), (flags))
#define recv(s, buffer, length, flags) win32_recv((s), (buffer), (length), (flags))

// bind(s, name, length) is a macro for win32_bind, so that tests can keep a server that binds
// to any address on loopback (Win32WinsockBindAnyToLoopback).
WIN32_API int win32_bind(SOCKET s, const struct sockaddr* name, socklen_t length);
#define bind(s, name, length) win32_bind((s), (name), (length))
// Test switch: an IPv4 bind to INADDR_ANY binds to 127.0.0.1 instead while it is on.
WIN32_API void Win32WinsockBindAnyToLoopback(bool on);

// connect(s, name, length) is a macro for win32_connect, so that tests can see the address a
// connect was asked for without a server there.
WIN32_API int win32_connect(SOCKET s, const struct sockaddr* name, socklen_t length);
#define connect(s, name, length) win32_connect((s), (name), (length))
// Test hook: the IPv4 address of the latest connect (port in network order, as asked for);
// false before any IPv4 connect.
WIN32_API bool Win32WinsockLastConnect(sockaddr_in* address);
// Test switch: while on, every connect is recorded and refused (WSAECONNREFUSED) without
// reaching the network.
WIN32_API void Win32WinsockRefuseConnects(bool on);

// Network events. An event is manual-reset. WSAEventSelect makes the socket non-blocking and
// records, per socket:
// - FD_READ while unread data waits; once recorded, again only after a recv on the socket;
// - FD_WRITE once after the selection, then only after a send that would have blocked;
// - FD_CLOSE once: after the peer's orderly close and the data before it has been read (error
//   0), on a reset (WSAECONNRESET), or when the socket has been shut down here.
// Recording an event sets the socket's event object. Events are found while a thread waits
// in WSAWaitForMultipleEvents (or asks with WSAEnumNetworkEvents), not in the background.
typedef HANDLE WSAEVENT;
#define WSA_INVALID_EVENT ((WSAEVENT) nullptr)
#define WSA_MAXIMUM_WAIT_EVENTS 64
#define WSA_WAIT_EVENT_0 0u
#define WSA_WAIT_TIMEOUT 0x00000102u
#define WSA_WAIT_FAILED 0xFFFFFFFFu
#define WSA_INFINITE 0xFFFFFFFFu

#define FD_READ_BIT 0
#define FD_READ (1 << FD_READ_BIT)
#define FD_WRITE_BIT 1
#define FD_WRITE (1 << FD_WRITE_BIT)
#define FD_OOB_BIT 2
#define FD_OOB (1 << FD_OOB_BIT)
#define FD_ACCEPT_BIT 3
#define FD_ACCEPT (1 << FD_ACCEPT_BIT)
#define FD_CONNECT_BIT 4
#define FD_CONNECT (1 << FD_CONNECT_BIT)
#define FD_CLOSE_BIT 5
#define FD_CLOSE (1 << FD_CLOSE_BIT)
#define FD_MAX_EVENTS 10

typedef struct _WSANETWORKEVENTS {
  long lNetworkEvents;
  int iErrorCode[FD_MAX_EVENTS];
} WSANETWORKEVENTS, *LPWSANETWORKEVENTS;

WIN32_API WSAEVENT WSACreateEvent();
WIN32_API BOOL WSACloseEvent(WSAEVENT event);
WIN32_API BOOL WSASetEvent(WSAEVENT event);
WIN32_API BOOL WSAResetEvent(WSAEVENT event);
// Only FD_READ, FD_WRITE and FD_CLOSE are recorded. A null event with no events ends the
// selection.
WIN32_API int WSAEventSelect(SOCKET s, WSAEVENT event, long networkEvents);
// alertable has no meaning here. One thread waits on an event at a time.
WIN32_API DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitAll,
                                         DWORD milliseconds, BOOL alertable);
// Reports and clears the socket's recorded events and resets the event given; SOCKET_ERROR
// with WSAENOTSOCK for a socket that is closed.
WIN32_API int WSAEnumNetworkEvents(SOCKET s, WSAEVENT event, LPWSANETWORKEVENTS networkEvents);
// Test hook: how often a wait in WSAWaitForMultipleEvents has woken up from the system's poll.
WIN32_API long Win32WsaWaitWakeups();
