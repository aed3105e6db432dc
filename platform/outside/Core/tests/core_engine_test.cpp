// The core engine: the provider's device, one instance across libraries, the error log.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include "CoreEngine.h"
#include "D3DDeviceProvider.h"
#include "Scene.h"

// The device is looked up on each call, so the answer follows the scene: null before it, the
// provider's device while it lives, and null again after the inner block ends.
TEST(CoreEngine, GetDeviceIsTheProvidersDevice) {
  EXPECT_EQ(Core::CoreEngine::GetDevice(), nullptr);
  {
    R3oScene scene;
    Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
    ASSERT_NE(provider->GetD3DDevice(), nullptr);
    EXPECT_EQ(Core::CoreEngine::GetDevice(), provider->GetD3DDevice());
  }
  EXPECT_EQ(Core::CoreEngine::GetDevice(), nullptr);
}

TEST(CoreEngine, OneInstanceSeenFromEveryLibrary) {
  Core::CoreEngine& mine = Core::CoreEngine::Instance();
  EXPECT_EQ(mine.messageWriter, nullptr);
  EXPECT_EQ(mine.debugRenderer, nullptr);
  EXPECT_NE(mine.particleManager, nullptr);
  for (const char* name : {CORE_PROBE_A, CORE_PROBE_B}) {
    // RTLD_LOCAL keeps each probe's symbols to itself, so equal addresses show that both probes
    // reach the same engine as the test.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto probe = reinterpret_cast<void* (*)()>(dlsym(library, "ProbeInstance"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), &mine) << name;
  }
}

// The echo captures a local vector by reference, so it has to be removed before the test returns.
// The null text is expected as an empty third line.
TEST(CoreEngine, ErrorLogKeepsLinesInOrderAndEchoesThem) {
  Core::ClearErrorLog();
  std::vector<std::string> echoed;
  Core::SetErrorLogEcho([&](const std::string& line) { echoed.push_back(line); });
  ERRLOG("first");
  ERRLOG(std::string("second"));
  ERRLOG(static_cast<const char*>(nullptr));
  void* library = dlopen(CORE_PROBE_A, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto log = reinterpret_cast<void (*)(const char*)>(dlsym(library, "ProbeLog"));
  ASSERT_NE(log, nullptr);
  log("from a plug-in");
  const std::vector<std::string> expected{"first", "second", "", "from a plug-in"};
  EXPECT_EQ(Core::ErrorLogLines(), expected);
  EXPECT_EQ(echoed, expected);

  Core::SetErrorLogEcho(nullptr);
  Core::ClearErrorLog();
  EXPECT_TRUE(Core::ErrorLogLines().empty());
  ERRLOG("after");
  EXPECT_EQ(Core::ErrorLogLines(), std::vector<std::string>{"after"});
  // The line logged after the echo was removed reached the log but not the vector, which still has
  // its four entries.
  EXPECT_EQ(echoed.size(), expected.size());
  Core::ClearErrorLog();
}
