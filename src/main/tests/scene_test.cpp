// Through the plug-in boundary: values saved to and loaded from a real scene file, the type
// record a plug-in's GetType fills, and one live-object count and singleton shared by an
// exporting pair of plug-ins but not by an unrelated one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ExportClasses.h"
#include "Scene.h"
#include "ScratchFolder.h"
#include "ValueStoreProbe.h"

namespace {

// The environment variable wins over the folder built in at compile time. Only an unset one falls
// back: set but empty, it gives "/" plus the name.
std::string TestPlugin(const char* name) {
  const char* dir = std::getenv("CHANNELS_TEST_PLUGIN_DIR");
  return std::string(dir ? dir : FRAMEWORK_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// The cast is unchecked, so pass only channels of the value store type. A null channel gives null,
// which lets the caller test the result.
ValueStoreProbe* Probe(R3o_Channel* channel) {
  return channel ? static_cast<ValueStoreProbe*>(channel->GetFeedbackClass()) : nullptr;
}

class ValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugins.Load(TestPlugin("FrameworkValueStore"), error)) << error;
  }
  PluginRegistry plugins;
  std::string path = channelstest::ScratchPath("framework_values.scene");
};

TEST_F(ValueStoreTest, GetTypeFillsTheRecord) {
  PluginLibrary* lib = plugins.Find(MakeGuid(VALUE_STORE_TYPE));
  ASSERT_NE(lib, nullptr);
  ChannelType* type = lib->Type();
  // A display name over 78 characters is expected cut to its first 78; a shorter one is compared
  // whole.
  EXPECT_EQ(std::string(type->name), std::string(VALUE_STORE_DISPLAY_NAME).substr(0, 78));
  EXPECT_EQ(type->baseGuid, HostTypes::Value);
  EXPECT_EQ(type->type, 7);
  EXPECT_EQ(type->flags, 1u);
  EXPECT_EQ(type->reserved, 0u);
  std::string error;
  std::unique_ptr<R3o_Channel> channel(lib->CreateChannel(error));
  ASSERT_NE(channel, nullptr) << error;
  EXPECT_EQ(channel->GetChannelType(), type);
}

TEST_F(ValueStoreTest, SaveThenLoadSingleValues) {
  {
    // The inner block ends this scene before the load, so the values checked later can come only
    // from the file.
    R3oScene scene(&plugins);
    std::string error;
    R3o_Channel* channel = scene.CreateChannel(MakeGuid(VALUE_STORE_TYPE), &error);
    ASSERT_NE(channel, nullptr) << error;
    StoreValues& v = Probe(channel)->Values();
    v.integer = -123456789;
    v.signedLong = -2000000000L;
    // Above the signed 32-bit range: taken for a signed 32-bit number it would come back as -16.
    v.unsignedLong = 0xFFFFFFF0ul;
    v.flag = true;
    // The percent sign and the backslash would be altered by a writer that used the text as a
    // format or a reader that saw an escape in it.
    v.text = "Harbour 100% \\ done";
    ASSERT_TRUE(scene.Save(path, error)) << error;
  }
  R3oScene loaded(&plugins);
  std::string error;
  ASSERT_TRUE(loaded.Load(path, error)) << error;
  ASSERT_EQ(loaded.Channels().size(), 1u);
  ValueStoreProbe* probe = Probe(loaded.Channels()[0]);
  ASSERT_NE(probe, nullptr);
  const StoreValues& v = probe->Values();
  const StoreResults& r = probe->Results();
  EXPECT_TRUE(r.integerRead && r.signedLongRead && r.unsignedLongRead && r.flagRead && r.textRead);
  EXPECT_EQ(v.integer, -123456789);
  EXPECT_EQ(v.signedLong, -2000000000L);
  EXPECT_EQ(v.unsignedLong, 0xFFFFFFF0ul);
  EXPECT_TRUE(v.flag);
  EXPECT_EQ(v.text, "Harbour 100% \\ done");
  EXPECT_FALSE(r.missingRead);

  // An 8-byte block read as an integer is skipped and leaves the variable alone.
  EXPECT_FALSE(r.wideRead);
  EXPECT_EQ(r.wideTarget, 12345);
  EXPECT_FALSE(r.widePendingAfter);
  // Texts end at the first zero byte or at the block's end.
  EXPECT_TRUE(r.rawTextRead);
  EXPECT_EQ(r.rawText, "abc");
  EXPECT_TRUE(r.innerZeroRead);
  EXPECT_EQ(r.innerZeroText, "ab");
  EXPECT_TRUE(r.emptyRead);
  EXPECT_EQ(r.emptyText, "");
  EXPECT_TRUE(r.nonZeroFlagRead);
  EXPECT_TRUE(r.nonZeroFlag);
}

// The exported answers of one test library.
struct Answers {
  // If the file is already loaded, dlopen returns that same copy and raises its count, so the
  // answers come from the library the plug-in registry uses.
  explicit Answers(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) return;
    refCount = reinterpret_cast<unsigned (*)()>(dlsym(handle, "FrameworkRefCount"));
    registry = reinterpret_cast<void* (*)()>(dlsym(handle, "FrameworkRegistry"));
    initialized = reinterpret_cast<bool (*)()>(dlsym(handle, "FrameworkRegistryInitialized"));
    destroy = reinterpret_cast<void (*)()>(dlsym(handle, "FrameworkDestroyRegistry"));
  }
  ~Answers() {
    if (handle) dlclose(handle);
  }
  // Check this before calling through the pointers: a failed open or an absent symbol leaves some
  // of them null.
  bool Complete() const { return refCount && registry && initialized && destroy; }

  void* handle;
  unsigned (*refCount)() = nullptr;
  void* (*registry)() = nullptr;
  bool (*initialized)() = nullptr;
  void (*destroy)() = nullptr;
};

TEST(ExportedInstantiation, OneCountAndOneInstanceAcrossTheExportingPair) {
  PluginRegistry plugins;
  std::string error;
  for (const char* name : {"FrameworkExportHub", "FrameworkExportUser", "FrameworkExportLoner"})
    ASSERT_TRUE(plugins.Load(TestPlugin(name), error)) << error;
  Answers hub(TestPlugin("FrameworkExportHub")), user(TestPlugin("FrameworkExportUser")),
      loner(TestPlugin("FrameworkExportLoner"));
  ASSERT_TRUE(hub.Complete() && user.Complete() && loner.Complete()) << dlerror();
  // Were both the same function, the equal counts below would prove nothing about sharing.
  ASSERT_NE(hub.refCount, user.refCount);  // each library answers from its own code

  // Declared after the registry and the answers, so it is destroyed first, while the library code
  // its channels run is still loaded.
  R3oScene scene(&plugins);
  R3o_Channel* fromHub = scene.CreateChannel(MakeGuid(EXPORT_HUB_TYPE), &error);
  R3o_Channel* fromUser = scene.CreateChannel(MakeGuid(EXPORT_USER_TYPE), &error);
  R3o_Channel* secondFromUser = scene.CreateChannel(MakeGuid(EXPORT_USER_TYPE), &error);
  ASSERT_TRUE(fromHub && fromUser && secondFromUser) << error;
  // One channel from the hub and two from the user make 3, whichever of the two is asked.
  EXPECT_EQ(hub.refCount(), 3u);
  EXPECT_EQ(user.refCount(), 3u);
  EXPECT_EQ(loner.refCount(), 0u);

  R3o_Channel* fromLoner = scene.CreateChannel(MakeGuid(EXPORT_LONER_TYPE), &error);
  ASSERT_NE(fromLoner, nullptr) << error;
  EXPECT_EQ(loner.refCount(), 1u);
  EXPECT_EQ(hub.refCount(), 3u);

  // Deleting the hub's channel must show in the user's count, 3 - 1 = 2; deleting the loner's must
  // leave that 2 alone.
  scene.DeleteChannel(fromHub);
  EXPECT_EQ(user.refCount(), 2u);
  scene.DeleteChannel(fromLoner);
  EXPECT_EQ(loner.refCount(), 0u);
  EXPECT_EQ(hub.refCount(), 2u);

  // The registry singleton: created through the user, it is the hub's instance.
  EXPECT_FALSE(hub.initialized());
  // The request goes to the user, so the hub can report an instance afterwards only if the two
  // share it.
  void* instance = user.registry();
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(hub.initialized());
  EXPECT_EQ(hub.registry(), instance);
  EXPECT_FALSE(loner.initialized());
  void* lonerInstance = loner.registry();
  EXPECT_NE(lonerInstance, instance);
  // Destroying through the hub ends the user's instance too, while the loner's needs its own call.
  hub.destroy();
  EXPECT_FALSE(user.initialized());
  EXPECT_TRUE(loner.initialized());
  loner.destroy();
}

}  // namespace
