// Scene pieces for the mail tests: the mail plug-ins loaded as the host loads them, text and
// value children, and channels that log their calls.
#pragma once
#include <string>
#include <vector>

#include "PluginLoader.h"
#include "Scene.h"
#include "VaraRavu.h"

namespace mailtest {

// A scene over the plug-ins of the build's plug-in folder.
struct MailScene {
  MailScene() {
    std::vector<std::string> errors;
    plugins.LoadFolder(DefaultPluginFolder(), errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
  }
  R3o_Channel* Make(const GUID& type) {
    std::string error;
    R3o_Channel* c = scene.CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    return c;
  }
  R3o_Channel* Text(const std::string& text) {
    auto* t = static_cast<Daz_StringChannel*>(scene.CreateChannel(HostTypes::Text));
    t->SetString(text.c_str());
    return t;
  }
  R3o_Channel* Value(float v) {
    auto* f = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
    f->SetFloat(v);
    return f;
  }

  PluginRegistry plugins;
  R3oScene scene{&plugins};
};

// Appends its name to a shared log whenever it is called.
class CallLogger : public R3o_Channel {
 public:
  CallLogger(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
  void CallChannel() override { _log->push_back(_name); }

 private:
  std::string _name;
  std::vector<std::string>* _log;
};

}  // namespace mailtest
