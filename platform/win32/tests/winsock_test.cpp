/*
 * Runs the Winsock calls against the system's own sockets and checks return values together with
 * the WSA error codes that errno values turn into. Tests that open sockets use a fixture that
 * starts the library before each test and cleans it up afterwards. They stay on loopback, mostly
 * through a listener on a system-chosen port and a connected pair built from it. An error code is
 * read directly after the call that failed, because a later call may replace it. The thread tests
 * start a blocking call elsewhere, end it from the test's thread and then join with a time limit.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "winsock2.h"

namespace {

// Milliseconds. Waits on other threads use this limit, so a call that never wakes becomes a failed
// assertion after ten seconds instead of a hung run.
constexpr DWORD kBound = 10000;

class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  // Expecting 0 also checks the balance: a test that cleaned up more often than it started would
  // make this call fail.
  void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }

  // A listening socket on 127.0.0.1 with a port the system chose.
  static SOCKET Listen(sockaddr_in& address) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    // Port 0 asks the system for a free port. The getsockname call below writes the real one back
    // into address, which is how callers learn where to connect.
    address.sin_port = htons(0);
    EXPECT_EQ(bind(s, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(s, 4), 0);
    socklen_t length = sizeof(address);
    getsockname(s, reinterpret_cast<SOCKADDR*>(&address), &length);
    return s;
  }

  // A connected pair over loopback: client and the server's accepted socket.
  static void Pair(SOCKET& client, SOCKET& server) {
    sockaddr_in address;
    SOCKET listener = Listen(address);
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // One thread can do both ends in turn, because the system completes the handshake for a
    // listening socket before accept is called.
    ASSERT_EQ(connect(client, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), 0);
    server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    // The accepted socket does not depend on the listener, so the pair stays connected.
    closesocket(listener);
  }
};

TEST(WinsockStartup, IsCountedAndNegotiatesTheVersion) {
  // The count belongs to the whole process and may already be above zero, so the checks compare
  // against this value instead of a fixed number.
  const int before = Win32WinsockStartupCount();
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  // MAKEWORD puts its first argument in the low byte, so version 2.0 is 0x0002 and 2.2 is 0x0202.
  // A lower supported request is answered with that version, not with the highest.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  EXPECT_EQ(LOBYTE(data.wVersion), 2);
  EXPECT_EQ(HIBYTE(data.wVersion), 0);
  // A request above the highest version still succeeds and is answered with 2.2.
  ASSERT_EQ(WSAStartup(MAKEWORD(3, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  // A refused startup must not count: four more calls were made, three succeeded, and so three
  // cleanups bring the count back.
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(Win32WinsockStartupCount(), before + 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(Win32WinsockStartupCount(), before);
  // One cleanup too many can be tried only when nobody else holds a startup; otherwise it would
  // succeed and take away that holder's count.
  if (before == 0) {
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  }
}

TEST_F(Winsock, SendToAClosedPeerReportsAnErrorInsteadOfSigpipe) {
  // With the default action a SIGPIPE would end this test process.
  void (*old)(int) = std::signal(SIGPIPE, SIG_DFL);
  SOCKET client, server;
  Pair(client, server);
  closesocket(server);
  const char line[] = "HELO [127.0.0.1]\r\n";
  int failures = 0;
  int lastError = 0;
  // The first sends may succeed, since the system takes the data before the peer's reset comes
  // back. The loop therefore goes on until three sends have failed, with 1000 tries as its limit.
  for (int i = 0; i < 1000 && failures < 3; ++i) {
    // The size without the terminating zero, 18 bytes here.
    if (send(client, line, static_cast<int>(sizeof(line) - 1), 0) == SOCKET_ERROR) {
      ++failures;
      lastError = WSAGetLastError();
      EXPECT_EQ(lastError, WSAECONNRESET);
    }
  }
  EXPECT_EQ(failures, 3);
  closesocket(client);
  // The signal action is process-wide, so it is put back for the tests that follow.
  std::signal(SIGPIPE, old);
}

TEST_F(Winsock, RefusedConnectOnLoopback) {
  // A bound socket that does not listen refuses connections to its port.
  SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  // The port is still 0, so the system picks one. Keeping holder open until the end stops another
  // process from listening on that port in the meantime.
  ASSERT_EQ(bind(holder, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  getsockname(holder, reinterpret_cast<SOCKADDR*>(&address), &length);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_EQ(connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  closesocket(s);
  closesocket(holder);
}

TEST_F(Winsock, ConnectsAreRecordedAndCanBeRefusedForTests) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  address.sin_port = htons(25);
  // While this is on, the refusal does not depend on whether something really listens on port 25
  // of the machine.
  Win32WinsockRefuseConnects(true);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_EQ(connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  // The switch outlives the socket, so it has to be off before Pair below can connect.
  Win32WinsockRefuseConnects(false);
  sockaddr_in seen{};
  ASSERT_TRUE(Win32WinsockLastConnect(&seen));
  EXPECT_EQ(seen.sin_addr.s_addr, inet_addr("127.0.0.1"));
  EXPECT_EQ(ntohs(seen.sin_port), 25);
  closesocket(s);

  // Switched off, connects reach the system again, and are still recorded.
  SOCKET client, server;
  Pair(client, server);
  ASSERT_TRUE(Win32WinsockLastConnect(&seen));
  // The listener's port was chosen by the system, so a port other than 25 shows that the newer
  // connect replaced the recorded one.
  EXPECT_NE(ntohs(seen.sin_port), 25);
  closesocket(client);
  closesocket(server);
}

TEST_F(Winsock, ReceiveTimeoutAndNonBlockingMode) {
  SOCKET client, server;
  Pair(client, server);
  // Zero seconds and 50000 microseconds, which is 50 ms.
  timeval timeout{0, 50000};
  ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)), 0);
  char buffer[128];
  // Nothing has been sent, so the call waits out the 50 ms. POSIX systems report that with the
  // same errno as an empty non-blocking socket; the two must still come out differently, as
  // WSAETIMEDOUT here and WSAEWOULDBLOCK further down.
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  // A DWORD of milliseconds, as Windows takes it, is refused here rather than ignored.
  DWORD ms = 15000;
  EXPECT_EQ(setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &ms, sizeof(ms)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  u_long on = 1;
  ASSERT_EQ(ioctlsocket(client, FIONBIO, &on), 0);
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  u_long off = 0;
  ASSERT_EQ(ioctlsocket(client, FIONBIO, &off), 0);
  // FIONREAD stands for a command other than FIONBIO, which ioctlsocket is expected to refuse.
  EXPECT_EQ(ioctlsocket(client, FIONREAD, &off), SOCKET_ERROR);

  ASSERT_EQ(send(server, "220 ready\r\n", 11, 0), 11);
  // Zeroing first leaves a terminator after the 11 received bytes, which the string comparison
  // needs because recv adds none.
  std::memset(buffer, 0, sizeof(buffer));
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 11);
  EXPECT_STREQ(buffer, "220 ready\r\n");
  // After the peer's shutdown of sending, recv sees the end.
  ASSERT_EQ(shutdown(server, SD_SEND), 0);
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 0);
  closesocket(client);
  closesocket(server);
}

TEST_F(Winsock, LargeBlockingSendArrivesWhole) {
  SOCKET client, server;
  Pair(client, server);
  // 4 << 20 is 4194304 bytes, meant to be more than the socket buffers take at once, so that send
  // has to wait for the reader and still report the full count.
  std::string message(4 << 20, 'm');
  // The thread updates received without a lock; the test reads it only after waiting for the
  // thread to end.
  struct Reader {
    SOCKET s;
    size_t received;
  } reader{server, 0};
  // The reader must run before the send starts, because a blocking send this large could not
  // finish with nobody draining the other end. The lambda captures nothing, so it converts to a
  // plain thread function and gets its state through p.
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* r = static_cast<Reader*>(p);
        char buffer[65536];
        int n;
        while ((n = recv(r->s, buffer, sizeof(buffer), 0)) > 0) r->received += static_cast<size_t>(n);
        return n == 0 ? 0 : 1;
      },
      &reader, 0, nullptr);
  EXPECT_EQ(send(client, message.data(), static_cast<int>(message.size()), 0), static_cast<int>(message.size()));
  // Ends the stream, so the reader's recv returns 0 and its loop stops. Without it the thread
  // would keep waiting for more data.
  shutdown(client, SD_SEND);
  ASSERT_EQ(WaitForSingleObject(t, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(reader.received, message.size());
  CloseHandle(t);
  closesocket(client);
  closesocket(server);
}

// The exit code tells the outcome: 0 when accept was ended with an error, 1 when it returned a
// connection.
DWORD WINAPI AcceptOnce(LPVOID p) {
  SOCKET s = accept(*static_cast<SOCKET*>(p), nullptr, nullptr);
  return s == INVALID_SOCKET ? 0 : 1;
}

// Adding 10 keeps the exit code from going negative: SOCKET_ERROR (-1) becomes 9, the end of the
// stream 10, and n received bytes 10 + n. A code of at most 10 thus means that no data came.
DWORD WINAPI ReceiveOnce(LPVOID p) {
  char buffer[16];
  return static_cast<DWORD>(recv(*static_cast<SOCKET*>(p), buffer, sizeof(buffer), 0) + 10);
}

// Ends a blocked accept and a blocked recv through stop(listener, client), then checks both.
template <class Stop>
void WakeBlockedCalls(Stop stop, SOCKET listener, SOCKET client) {
  HANDLE acceptor = CreateThread(nullptr, 0, AcceptOnce, &listener, 0, nullptr);
  HANDLE receiver = CreateThread(nullptr, 0, ReceiveOnce, &client, 0, nullptr);
  // Nothing ensures that the threads are already blocked at this point. A call that begins after
  // the stop has to end just as one that was waiting does.
  stop(listener, client);
  HANDLE both[2] = {acceptor, receiver};
  ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, kBound), WAIT_OBJECT_0);
  // A value that the acceptor's check rejects, so the check passes only if the exit code was
  // really fetched.
  DWORD code = 99;
  GetExitCodeThread(acceptor, &code);
  EXPECT_EQ(code, 0u);
  GetExitCodeThread(receiver, &code);
  EXPECT_LE(code, 10u);  // recv gave 0 or SOCKET_ERROR
  CloseHandle(acceptor);
  CloseHandle(receiver);
}

// The clean way to stop a thread blocked on a socket: shut it down, join, then close.
TEST_F(Winsock, ShutdownWakesBlockedThreads) {
  sockaddr_in address;
  SOCKET listener = Listen(address);
  SOCKET client, server;
  Pair(client, server);
  WakeBlockedCalls(
      [](SOCKET l, SOCKET c) {
        // The descriptors stay open until both threads have ended, so their numbers cannot be
        // given to other sockets while a thread still uses them.
        shutdown(l, SD_BOTH);
        shutdown(c, SD_BOTH);
      },
      listener, client);
  closesocket(listener);
  closesocket(client);
  closesocket(server);
}

// Closing the socket under a blocked call also ends the call, as on Windows. Closing races
// with the other thread's use of the descriptor by nature, so the race detector is spared it.
TEST_F(Winsock, ClosesocketWakesBlockedThreads) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "closing a descriptor in use is a race by nature";
#endif
  sockaddr_in address;
  SOCKET listener = Listen(address);
  SOCKET client, server;
  Pair(client, server);
  WakeBlockedCalls(
      [](SOCKET l, SOCKET c) {
        closesocket(l);
        closesocket(c);
      },
      listener, client);
  // The stop function has already closed the listener and the client, so only this end is left.
  closesocket(server);
}

TEST_F(Winsock, ClosedSocketReportsNotASocket) {
  sockaddr_in address;
  SOCKET listener = Listen(address);
  ASSERT_EQ(closesocket(listener), 0);
  // No socket is opened after the close, so the old number is not in use again and the call must
  // fail.
  EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(closesocket(listener), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(WinsockErrors, SystemErrorsMapToWinsockCodes) {
  struct Case {
    int system;
    int winsock;
  };
  // Some codes take in two errno values: EINPROGRESS joins EWOULDBLOCK, since a pending
  // non-blocking connect is reported that way on Windows, and EPIPE joins ECONNRESET, which the
  // closed-peer test relies on.
  const Case cases[] = {{0, 0},
                        {ETIMEDOUT, WSAETIMEDOUT},
                        {ECONNREFUSED, WSAECONNREFUSED},
                        {EWOULDBLOCK, WSAEWOULDBLOCK},
                        {EINPROGRESS, WSAEWOULDBLOCK},
                        {ECONNRESET, WSAECONNRESET},
                        {EPIPE, WSAECONNRESET},
                        {EBADF, WSAENOTSOCK},
                        {EADDRINUSE, WSAEADDRINUSE},
                        {EHOSTUNREACH, WSAEHOSTUNREACH}};
  for (const Case& c : cases) {
    errno = c.system;
    EXPECT_EQ(WSAGetLastError(), c.winsock) << c.system;
  }
  // A code set explicitly must come back unchanged, with no second translation as if it were an
  // errno value.
  WSASetLastError(WSANOTINITIALISED);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSASetLastError(WSAECONNABORTED);
  EXPECT_EQ(WSAGetLastError(), WSAECONNABORTED);
  EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace
