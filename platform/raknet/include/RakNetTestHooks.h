// Switches for tests: servers and clients bind 127.0.0.1 instead of any address, so that no
// test listens beyond loopback.
#pragma once

namespace RakNet {
void SetBindLoopbackForTest(bool loopback);
bool IsBindLoopbackForTest();
}  // namespace RakNet
