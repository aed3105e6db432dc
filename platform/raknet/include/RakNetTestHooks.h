// Switches for tests: servers and clients bind 127.0.0.1 instead of any address, so that no
// test listens beyond loopback. The environment variable CHANNELS_NET_LOOPBACK=1 sets it for
// a whole process (the demo scenes).
#pragma once

namespace RakNet {
void SetBindLoopbackForTest(bool loopback);
bool IsBindLoopbackForTest();
}  // namespace RakNet
