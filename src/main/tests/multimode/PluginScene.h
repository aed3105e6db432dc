// A scene over test plug-ins, saved to and loaded from files in the test's scratch folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Scene.h"
#include "ScratchFolder.h"
#include "VaraRavu.h"

#ifndef TEST_PLUGIN_DIR
#define TEST_PLUGIN_DIR "test-plugins"
#endif

class PluginScene {
 public:
  // The environment may lack the test plug-in folder; the build passes it as TEST_PLUGIN_DIR.
  static std::string PluginPath(const char* file) {
    const char* dir = std::getenv("CHANNELS_TEST_PLUGIN_DIR");
    return std::string(dir ? dir : TEST_PLUGIN_DIR) + "/" + file;
  }
  static std::string FilePath(const std::string& name) { return channelstest::ScratchPath(name + ".r3o"); }

  bool LoadPlugin(const char* file, std::string& error) { return plugins.Load(PluginPath(file), error); }
  void Reset() { scene = std::make_unique<R3oScene>(&plugins); }

  R3o_Channel* New(const GUID& type) {
    std::string error;
    R3o_Channel* c = scene->CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    return c;
  }
  Daz_FloatChannel* NewValue(float v) {
    auto* c = static_cast<Daz_FloatChannel*>(New(HostTypes::Value));
    c->SetFloat(v);
    return c;
  }
  // The first channel of a type.
  R3o_Channel* Find(const GUID& type) const {
    for (R3o_Channel* c : scene->Channels())
      if (c->GetChannelType()->typeGuid == type) return c;
    return nullptr;
  }
  void SaveAndLoad(const std::string& name) {
    std::string error;
    ASSERT_TRUE(scene->Save(FilePath(name), error)) << error;
    ASSERT_TRUE(scene->Load(FilePath(name), error)) << error;
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;  // destroyed before the plug-ins
};
