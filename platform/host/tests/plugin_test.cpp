// Plug-ins loaded the way the host loads them: dlopen, GetType, InitDLL; broken libraries
// refused with a message; channels deleted through their virtual destructor.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <cstdlib>

#include <algorithm>

#include "BuiltinChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "TestFiles.h"
#include "plugins/HostTestGood.h"

using channelstest::ScratchPath;
using hosttest::TestPlugin;
using hosttest::TestPluginDir;

// Defined in HostTestGood.cpp. It returns that library's own count of living channels, so the
// tests can watch constructions and destructions inside the plug-in.
HOST_TEST_EXPORT int HostTestGoodLive();

namespace {

int LiveGoodChannels() { return HostTestGoodLive(); }

// Both parts must be in the same text: a library name in one error and the message in another do
// not count as a match.
bool AnyContains(const std::vector<std::string>& texts, const std::string& a, const std::string& b) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.find(a) != std::string::npos && t.find(b) != std::string::npos;
  });
}

}  // namespace

TEST(Plugins, GoodPluginLoadsWithItsTypeRecord) {
  std::string error;
  auto lib = PluginLibrary::Open(TestPlugin("HostTestGood"), error);
  ASSERT_NE(lib, nullptr) << error;
  ChannelType* type = lib->Type();
  EXPECT_STREQ(type->name, "Host Test Doubler");
  EXPECT_EQ(GuidToString(type->typeGuid), HOST_TEST_GOOD_GUID);
  EXPECT_EQ(type->baseGuid, HostTypes::Value);
  EXPECT_EQ(LiveGoodChannels(), 0);  // the loader's trial channel is gone again

  R3o_Channel* channel = lib->CreateChannel(error);
  ASSERT_NE(channel, nullptr) << error;
  // Compared by address: the channel must point to the very record the library handed out, not to
  // an equal one.
  EXPECT_EQ(channel->GetChannelType(), type);
  EXPECT_STREQ(channel->GetChannelName(), "Doubler");
  EXPECT_EQ(LiveGoodChannels(), 1);
  delete channel;  // the host's delete, the plug-in's destructor
  EXPECT_EQ(LiveGoodChannels(), 0);
}

TEST(Plugins, BrokenLibrariesAreRefusedWithAMessage) {
  struct Case {
    const char* library;
    const char* message;
  };
  // HostTestNoEntry is refused here because it is opened directly, while a folder load accepts it
  // as a registration library. HostTestOnlyType links a library that does have InitDLL, so an
  // entry point found in a dependency must not count. HostTestNullType returns null from both
  // functions, and the expected message shows that the type is judged first.
  const Case cases[] = {
      {"HostTestNoEntry", "lacks GetType"},
      {"HostTestOnlyType", "lacks InitDLL"},
      {"HostTestNullInit", "InitDLL returned no channel"},
      {"HostTestNullType", "GetType returned null"},
      {"NoSuchLibrary", "cannot load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::string error;
    EXPECT_EQ(PluginLibrary::Open(TestPlugin(c.library), error), nullptr);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The message has to name the library as well as the cause, since a folder load gathers the
    // errors of many libraries in one list.
    EXPECT_NE(error.find(c.library), std::string::npos) << error;
  }
}

TEST(Plugins, FolderLoadKeepsTheGoodAndReportsTheBroken) {
  PluginRegistry plugins;
  std::vector<std::string> errors;
  plugins.LoadFolder(TestPluginDir(), errors);
  EXPECT_NE(plugins.FindByName("Host Test Doubler"), nullptr);
  EXPECT_NE(plugins.Find(MakeGuid(HOST_TEST_GOOD_GUID)), nullptr);
  // This plug-in hands out a complete type record and fails only in InitDLL, so its type must not
  // stay registered after the failure.
  EXPECT_EQ(plugins.FindByName("Host Test Null Init"), nullptr);
  EXPECT_TRUE(AnyContains(errors, "HostTestOnlyType", "lacks InitDLL"));
  // Neither entry point: loaded for its registrations, not an error.
  EXPECT_FALSE(AnyContains(errors, "HostTestNoEntry", ""));
  ASSERT_EQ(plugins.RegistrationLibraries().size(), 1u);
  EXPECT_NE(plugins.RegistrationLibraries()[0].find("HostTestNoEntry.so"), std::string::npos);
  // The variable is set by a static object's constructor in HostTestNoEntry, which runs when the
  // library is loaded into this process.
  EXPECT_STREQ(std::getenv("HOST_TEST_NO_ENTRY_REGISTERED"), "1");
  // With RTLD_NOLOAD dlopen loads nothing and gives a handle only for a library already in the
  // process, so a non-null result shows that the registry has kept it loaded.
  EXPECT_NE(dlopen(plugins.RegistrationLibraries()[0].c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_TRUE(AnyContains(errors, "HostTestNullInit", "InitDLL returned no channel"));
  EXPECT_TRUE(AnyContains(errors, "HostTestNullType", "GetType returned null"));

  std::vector<std::string> missing;
  PluginRegistry none;
  none.LoadFolder(ScratchPath("no-such-folder"), missing);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("cannot read plug-in folder"), std::string::npos);
}

TEST(Plugins, ASecondLibraryOfOneTypeIsRefused) {
  PluginRegistry plugins;
  std::string error;
  ASSERT_TRUE(plugins.Load(TestPlugin("HostTestGood"), error)) << error;
  // The same file again brings the same type GUID. The second load fails and the first library
  // stays the only one.
  EXPECT_FALSE(plugins.Load(TestPlugin("HostTestGood"), error));
  EXPECT_NE(error.find("already registered"), std::string::npos) << error;
  EXPECT_EQ(plugins.Libraries().size(), 1u);
}

TEST(Plugins, SceneRunsSavesAndLoadsPluginChannels) {
  PluginRegistry plugins;
  std::string error;
  ASSERT_TRUE(plugins.Load(TestPlugin("HostTestGood"), error)) << error;
  std::string path = ScratchPath("plugin.r3o");
  {
    // The inner block ends the scene before the live count is checked below. The registry is
    // declared outside it and so outlives both scenes that point to it.
    R3oScene scene(&plugins);
    auto* doubler = static_cast<Daz_HostTestGood*>(scene.CreateChannel("Host Test Doubler", &error));
    ASSERT_NE(doubler, nullptr) << error;
    auto* byGuid = scene.CreateChannel(HOST_TEST_GOOD_GUID, &error);
    ASSERT_NE(byGuid, nullptr) << error;
    EXPECT_EQ(LiveGoodChannels(), 2);
    scene.DeleteChannel(byGuid);
    EXPECT_EQ(LiveGoodChannels(), 1);

    auto* input = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
    input->SetFloat(3);
    // The arguments are the child, the link and the position in that link: the input goes on link
    // 0, and the two texts take positions 0 and 1 of list link 1.
    ASSERT_TRUE(doubler->SetChild(input, 0, 0));
    ASSERT_TRUE(doubler->SetChild(scene.CreateChannel(HostTypes::Text), 1, 0));
    ASSERT_TRUE(doubler->SetChild(scene.CreateChannel(HostTypes::Text), 1, 1));
    doubler->SetFactor(10);
    // Linked channels are not roots, so the doubler alone is left and Frame reaches the others
    // through it.
    ASSERT_EQ(scene.Roots(), std::vector<R3o_Channel*>{doubler});
    scene.Frame();
    scene.Frame();
    // Factor 10 times input 3 plus 2 items gives 32. Two frames mean two computations but a single
    // initialization.
    EXPECT_EQ(doubler->GetFloat(), 32.0f);
    EXPECT_EQ(doubler->GetComputeCount(), 2);
    EXPECT_EQ(doubler->GetInitCount(), 1);
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  EXPECT_EQ(LiveGoodChannels(), 0);  // the scene deleted its plug-in channel

  R3oScene scene(&plugins);
  ASSERT_TRUE(scene.Load(path, error)) << error;
  ASSERT_EQ(LiveGoodChannels(), 1);
  auto* doubler = static_cast<Daz_HostTestGood*>(scene.Channels()[0]);
  EXPECT_EQ(doubler->GetChannelType()->baseGuid, HostTypes::Value);
  EXPECT_EQ(doubler->GetFactor(), 10.0f);
  // No frame has run in this scene yet, so 32 is the value read from the file and not a new
  // result.
  EXPECT_EQ(doubler->GetFloat(), 32.0f);
  EXPECT_EQ(doubler->GetChildLinkPositionCount(1), 2);
  static_cast<Daz_FloatChannel*>(doubler->GetChild(0))->SetFloat(-1);
  scene.Frame();
  // 10 * -1 + 2 = -8, which comes out only if the factor, the input link and both list items
  // survived the load.
  EXPECT_EQ(doubler->GetFloat(), -8.0f);
}

TEST(Plugins, SceneWithoutThePluginRefusesToLoadItsFile) {
  std::string path = ScratchPath("plugin.r3o");
  {
    PluginRegistry plugins;
    std::string error;
    ASSERT_TRUE(plugins.Load(TestPlugin("HostTestGood"), error)) << error;
    // Declared after the registry, the scene is destroyed before it.
    R3oScene scene(&plugins);
    ASSERT_NE(scene.CreateChannel("Host Test Doubler"), nullptr);
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  R3oScene scene;
  std::string error;
  EXPECT_FALSE(scene.Load(path, error));
  // The error names the GUID of the type that could not be found, which tells the user what the
  // file needs.
  EXPECT_NE(error.find(HOST_TEST_GOOD_GUID), std::string::npos) << error;
}

TEST(Plugins, UnknownTypeNamesAreRefused) {
  R3oScene scene;
  std::string error;
  EXPECT_EQ(scene.CreateChannel("No Such Type", &error), nullptr);
  EXPECT_NE(error.find("No Such Type"), std::string::npos);
  EXPECT_EQ(scene.CreateChannel("00000000-0000-0000-0000-000000000001", &error), nullptr);
  EXPECT_NE(error.find("00000000-0000-0000-0000-000000000001"), std::string::npos);
  // Built-in types need no registry. They are found by a GUID in braces as well as by name.
  EXPECT_NE(scene.CreateChannel("{BE69CCC4-CFC1-4362-AC81-767D199BBFC3}", &error), nullptr) << error;
  EXPECT_NE(scene.CreateChannel("Value Vector", &error), nullptr) << error;
}
