// Network events on loopback pairs: each event as Windows records it, no wake-up without one,
// and a shut-down socket ending a wait.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

#include "winsock2.h"

namespace {

constexpr DWORD kBound = 10000;  // ms: a wait that must end does so long before this

// Gives each test a connected pair: served is the watched end, tied to event, and peer is an
// ordinary blocking socket that causes things to happen. Tests use Next to take events one at a
// time and ExpectQuiet to show that none is pending.
class WsaEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(bind(listener, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<SOCKADDR*>(&address), &length);
    peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(peer, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), 0);
    served = accept(listener, nullptr, nullptr);
    ASSERT_NE(served, INVALID_SOCKET);
    closesocket(listener);
    event = WSACreateEvent();
    ASSERT_NE(event, WSA_INVALID_EVENT);
    // The selection also makes served non-blocking. As the socket is already connected and can be
    // written, FD_WRITE is recorded straight away, which is why the tests begin by taking it.
    ASSERT_EQ(WSAEventSelect(served, event, FD_READ | FD_WRITE | FD_CLOSE), 0);
  }
  void TearDown() override {
    // A test that closes one of the ends itself sets the member to INVALID_SOCKET, so that it is
    // not closed a second time here.
    if (served != INVALID_SOCKET) closesocket(served);
    if (peer != INVALID_SOCKET) closesocket(peer);
    EXPECT_TRUE(WSACloseEvent(event));
    WSACleanup();
  }

  // Waits for the next events and takes them; 0 on a time-out.
  long Next(DWORD milliseconds, WSANETWORKEVENTS* out = nullptr) {
    DWORD r = WSAWaitForMultipleEvents(1, &event, FALSE, milliseconds, FALSE);
    if (r == WSA_WAIT_TIMEOUT) return 0;
    EXPECT_EQ(r, WSA_WAIT_EVENT_0);
    WSANETWORKEVENTS events;
    // Passing the event makes this call reset it as well as clear the records. The event is
    // manual-reset, so otherwise the next wait would return at once with nothing new.
    EXPECT_EQ(WSAEnumNetworkEvents(served, event, &events), 0);
    if (out) *out = events;
    return events.lNetworkEvents;
  }

  // No event within a short time, and the wait never woke up for it.
  void ExpectQuiet() {
    // A time-out alone would not reveal a wait that woke, found nothing to report and went back to
    // sleep; the counter does.
    long before = Win32WsaWaitWakeups();
    EXPECT_EQ(Next(50), 0);
    EXPECT_EQ(Win32WsaWaitWakeups(), before);
  }

  void SendFromPeer(const std::string& text) {
    ASSERT_EQ(send(peer, text.data(), static_cast<int>(text.size()), 0), static_cast<int>(text.size()));
  }

  SOCKET peer = INVALID_SOCKET;
  SOCKET served = INVALID_SOCKET;
  WSAEVENT event = WSA_INVALID_EVENT;
};

TEST_F(WsaEvents, WriteOnceAfterSelectionThenQuiet) {
  // The whole mask is compared, so an additional FD_READ or FD_CLOSE would fail the test too.
  EXPECT_EQ(Next(kBound), FD_WRITE);
  ExpectQuiet();
}

TEST_F(WsaEvents, ReadWhileDataWaitsRearmedByEachReceive) {
  ASSERT_EQ(Next(kBound), FD_WRITE);
  SendFromPeer("abcdef");
  EXPECT_EQ(Next(kBound), FD_READ);
  // Not again until a receive, though the data still waits.
  ExpectQuiet();
  char buffer[4];
  // Takes "abc" and leaves "def". The receive re-arms FD_READ, and the remaining bytes set it off
  // at once.
  ASSERT_EQ(recv(served, buffer, 3, 0), 3);
  EXPECT_EQ(Next(kBound), FD_READ);  // three bytes are left
  // This receive re-arms as well, but the socket is now empty, so there is nothing to record.
  ASSERT_EQ(recv(served, buffer, 3, 0), 3);
  ExpectQuiet();
  // A receive that finds nothing would block and re-arms too.
  EXPECT_EQ(recv(served, buffer, 3, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  SendFromPeer("g");
  EXPECT_EQ(Next(kBound), FD_READ);
}

TEST_F(WsaEvents, OrderlyCloseComesOnceAfterTheDataBeforeIt) {
  ASSERT_EQ(Next(kBound), FD_WRITE);
  SendFromPeer("last");
  closesocket(peer);
  peer = INVALID_SOCKET;
  // The peer has already closed, yet FD_READ comes alone: the close is held back until the four
  // waiting bytes have been received.
  EXPECT_EQ(Next(kBound), FD_READ);
  char buffer[16];
  ASSERT_EQ(recv(served, buffer, sizeof(buffer), 0), 4);
  WSANETWORKEVENTS events;
  EXPECT_EQ(Next(kBound, &events), FD_CLOSE);
  EXPECT_EQ(events.iErrorCode[FD_CLOSE_BIT], 0);
  ExpectQuiet();
}

TEST_F(WsaEvents, ResetIsACloseWithItsError) {
  ASSERT_EQ(Next(kBound), FD_WRITE);
  // Lingering switched on with a time of zero makes the system's close send a reset instead of an
  // orderly end.
  linger abort{1, 0};
  ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
  // The system's close: closesocket shuts the socket down first, which sends an orderly end.
  ::close(peer);
  peer = INVALID_SOCKET;
  WSANETWORKEVENTS events;
  EXPECT_EQ(Next(kBound, &events), FD_CLOSE);
  EXPECT_EQ(events.iErrorCode[FD_CLOSE_BIT], WSAECONNRESET);
}

TEST_F(WsaEvents, WriteAgainOnlyAfterASendThatWouldBlock) {
  ASSERT_EQ(Next(kBound), FD_WRITE);
  std::vector<char> block(65536, 'x');
  long total = 0;
  // The limit, about 655 MB in total, only stops the loop if send never reports a full socket.
  for (int i = 0; i < 10000; ++i) {
    int n = send(served, block.data(), static_cast<int>(block.size()), 0);
    if (n == SOCKET_ERROR) break;
    // A send may take just part of the block, so the accepted bytes are added up, not the blocks.
    total += n;
  }
  ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  ExpectQuiet();
  // The peer reads everything, and the socket takes data again.
  std::vector<char> sink(65536);
  // Reads exactly the number of bytes that were sent. The peer is a blocking socket, so one more
  // recv would wait for data that never comes.
  while (total > 0) {
    int n = recv(peer, sink.data(), static_cast<int>(sink.size()), 0);
    ASSERT_GT(n, 0);
    total -= n;
  }
  // The failed send armed FD_WRITE again; the event follows once the drained connection has room.
  EXPECT_EQ(Next(kBound), FD_WRITE);
  ExpectQuiet();
}

TEST_F(WsaEvents, ShutdownOnAnotherThreadEndsTheWait) {
  ASSERT_EQ(Next(kBound), FD_WRITE);
  auto waiter = std::async(std::launch::async, [&] { return Next(WSA_INFINITE); });
  // Still not ready after 20 ms, so the wait did not end by itself before the shutdown.
  ASSERT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  // Shutting down this end locally counts as a close for the waiter, though the peer has neither
  // closed nor sent anything.
  shutdown(served, SD_BOTH);
  ASSERT_EQ(waiter.wait_for(std::chrono::milliseconds(kBound)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), FD_CLOSE);
}

TEST_F(WsaEvents, SetAndResetAndClosedSocket) {
  ASSERT_EQ(Next(kBound), FD_WRITE);
  ASSERT_TRUE(WSASetEvent(event));
  EXPECT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, kBound, FALSE), WSA_WAIT_EVENT_0);
  EXPECT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 0, FALSE), WSA_WAIT_EVENT_0);  // manual reset
  ASSERT_TRUE(WSAResetEvent(event));
  EXPECT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 10, FALSE), WSA_WAIT_TIMEOUT);
  // A valid address that is no event handle: the wait has to report failure, not a time-out.
  WSAEVENT unknown = reinterpret_cast<WSAEVENT>(&event);
  EXPECT_EQ(WSAWaitForMultipleEvents(1, &unknown, FALSE, 0, FALSE), WSA_WAIT_FAILED);
  closesocket(served);
  WSANETWORKEVENTS events;
  EXPECT_EQ(WSAEnumNetworkEvents(served, event, &events), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // Already closed above, so TearDown must leave it alone.
  served = INVALID_SOCKET;
}

TEST(WsaBind, AnyAddressMapsToLoopbackWhileSwitchedOn) {
  // The switch is process-wide. Trying true first and false last leaves it off for later tests.
  for (bool on : {true, false}) {
    Win32WinsockBindAnyToLoopback(on);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(s, reinterpret_cast<SOCKADDR*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(s, reinterpret_cast<SOCKADDR*>(&address), &length);
    EXPECT_EQ(address.sin_addr.s_addr, on ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY));
    closesocket(s);
  }
}

}  // namespace
