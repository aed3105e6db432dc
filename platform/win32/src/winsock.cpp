// Winsock over BSD sockets: start-up counting, error codes, and the calls only Windows has.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "winsock2.h"
#include "wsaevent_hooks.h"

// The wrappers below call the system's own send and recv.
#undef send
#undef recv
#undef bind
#undef connect

namespace {

std::atomic<int> startups{0};
std::atomic<bool> bindAnyToLoopback{false};
std::atomic<bool> refuseConnects{false};
std::mutex lastConnectLock;
bool hasLastConnect = false;
sockaddr_in lastConnect;

struct ErrorPair {
  int system;
  int winsock;
};

// EINPROGRESS comes from a non-blocking connect, which Windows reports as "would block".
// EPIPE means the connection is gone; Windows reports a reset.
const ErrorPair kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},
    {EALREADY, WSAEALREADY},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

bool Blocking(SOCKET s, int flags) {
  if (flags & MSG_DONTWAIT) return false;
  int mode = fcntl(s, F_GETFL);
  return mode >= 0 && (mode & O_NONBLOCK) == 0;
}

// A time-out set with SO_RCVTIMEO or SO_SNDTIMEO ends a blocking call with "would block";
// Windows reports it as a time-out.
void ReportTimeout(SOCKET s, int flags) {
  int error = errno;
  if ((error == EAGAIN || error == EWOULDBLOCK) && Blocking(s, flags)) error = ETIMEDOUT;
  errno = error;
}

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof(*data));
  const WORD highest = MAKEWORD(2, 2);
  data->wHighVersion = highest;
  BYTE major = LOBYTE(versionRequested);
  BYTE minor = HIBYTE(versionRequested);
  if (major == 0) return WSAVERNOTSUPPORTED;
  data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? highest : versionRequested;
  std::strcpy(data->szDescription, "WinSock 2.0 over BSD sockets");
  std::strcpy(data->szSystemStatus, "Running");
  ++startups;
  return 0;
}

int WSACleanup() {
  int count = startups.load();
  while (count > 0) {
    if (startups.compare_exchange_weak(count, count - 1)) return 0;
  }
  WSASetLastError(WSANOTINITIALISED);
  return SOCKET_ERROR;
}

int Win32WinsockStartupCount() { return startups.load(); }

// The last error lives in errno alone, so the latest call wins whether it was the system's or
// ours; a Winsock code without a system equivalent is kept as its negative.
int WSAGetLastError() {
  int error = errno;
  if (error == 0) return 0;
  if (error < 0) return -error;
  for (const ErrorPair& e : kErrors) {
    if (e.system == error) return e.winsock;
  }
  return WSAEINVAL;
}

void WSASetLastError(int error) {
  for (const ErrorPair& e : kErrors) {
    if (e.winsock == error) {
      errno = e.system;
      return;
    }
  }
  errno = error == 0 ? 0 : -error;
}

int closesocket(SOCKET s) {
  if (s < 0) {
    errno = ENOTSOCK;
    return SOCKET_ERROR;
  }
  // Wakes threads blocked in accept or recv on the socket, as closing it does on Windows.
  win32_detail::WsaForgetSocket(s);
  int saved = errno;
  shutdown(s, SHUT_RDWR);
  errno = saved;
  return close(s) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
  if (command != static_cast<long>(FIONBIO)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  if (!argument) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  int mode = fcntl(s, F_GETFL);
  if (mode < 0) return SOCKET_ERROR;
  mode = *argument ? (mode | O_NONBLOCK) : (mode & ~O_NONBLOCK);
  return fcntl(s, F_SETFL, mode) == 0 ? 0 : SOCKET_ERROR;
}

int win32_send(SOCKET s, const void* buffer, int length, int flags) {
  if (length < 0 || (length > 0 && !buffer)) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  const char* bytes = static_cast<const char*>(buffer);
  const bool blocking = Blocking(s, flags);
  int sent = 0;
  for (;;) {
    ssize_t n = ::send(s, bytes + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (sent > 0) return sent;  // the error shows on the next call
      if (errno == EAGAIN || errno == EWOULDBLOCK) win32_detail::WsaNoteSendBlocked(s);
      ReportTimeout(s, flags);
      return SOCKET_ERROR;
    }
    sent += static_cast<int>(n);
    // A blocking send on Windows returns once the whole buffer is taken.
    if (sent == length || n == 0 || !blocking) return sent;
  }
}

int win32_recv(SOCKET s, void* buffer, int length, int flags) {
  if (length < 0 || (length > 0 && !buffer)) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  for (;;) {
    ssize_t n = ::recv(s, buffer, static_cast<size_t>(length), flags);
    if (!(flags & MSG_PEEK)) win32_detail::WsaNoteReceive(s);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    ReportTimeout(s, flags);
    return SOCKET_ERROR;
  }
}

int win32_bind(SOCKET s, const struct sockaddr* name, socklen_t length) {
  if (bindAnyToLoopback.load() && name && name->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    sockaddr_in local;
    std::memcpy(&local, name, sizeof(local));
    if (local.sin_addr.s_addr == htonl(INADDR_ANY)) {
      local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
    }
  }
  return ::bind(s, name, length);
}

void Win32WinsockBindAnyToLoopback(bool on) { bindAnyToLoopback.store(on); }

int win32_connect(SOCKET s, const struct sockaddr* name, socklen_t length) {
  if (name && name->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    std::lock_guard<std::mutex> hold(lastConnectLock);
    std::memcpy(&lastConnect, name, sizeof(lastConnect));
    hasLastConnect = true;
  }
  if (refuseConnects.load()) {
    errno = ECONNREFUSED;
    return SOCKET_ERROR;
  }
  return ::connect(s, name, length);
}

bool Win32WinsockLastConnect(sockaddr_in* address) {
  std::lock_guard<std::mutex> hold(lastConnectLock);
  if (!hasLastConnect || !address) return false;
  *address = lastConnect;
  return true;
}

void Win32WinsockRefuseConnects(bool on) { refuseConnects.store(on); }
