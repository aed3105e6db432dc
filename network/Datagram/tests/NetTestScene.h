// Scene pieces for the packet tests: the build's plug-ins loaded as the host loads them,
// typed children, a channel that counts its calls, and work in the test's scratch folder.
#pragma once
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PluginLoader.h"
#include "ScratchFolder.h"
#include "Scene.h"
#include "VaraRavu.h"

namespace nettest {

// Counts how often it is called, and with which payload on the side (tests read it).
class CallProbe : public Daz_FloatChannel {
 public:
  void CallChannel() override {
    SetFloat(GetFloat() + 1);
    if (onCall) onCall();
  }
  std::function<void()> onCall;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
inline unsigned short FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(a);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// The bytes a packet's stream holds.
template <class Packet>
std::vector<unsigned char> Content(Packet* p) {
  auto& stream = p->BitStream();
  return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

struct NetScene {
  NetScene() {
    std::vector<std::string> errors;
    plugins.LoadFolder(DefaultPluginFolder(), errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
  }
  template <class C = R3o_Channel>
  C* Make(const GUID& type) {
    std::string error;
    R3o_Channel* c = scene.CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    C* typed = dynamic_cast<C*>(c);
    EXPECT_NE(typed, nullptr);
    return typed;
  }
  Daz_FloatChannel* Value(float v) {
    auto* f = Make<Daz_FloatChannel>(HostTypes::Value);
    f->SetFloat(v);
    return f;
  }
  Daz_StringChannel* Text(const char* text) {
    auto* t = Make<Daz_StringChannel>(HostTypes::Text);
    t->SetString(text);
    return t;
  }
  CallProbe* Probe() {
    return static_cast<CallProbe*>(scene.Adopt(new CallProbe, BuiltinChannelType(HostTypes::Value)));
  }

  // The first channel of class C in the scene.
  template <class C>
  C* Find() {
    for (R3o_Channel* c : scene.Channels())
      if (C* typed = dynamic_cast<C*>(c)) return typed;
    return nullptr;
  }
  // Saves the scene into the working folder and loads it into other.
  void SaveInto(NetScene& other, const std::string& file) {
    std::string error;
    ASSERT_TRUE(scene.Save(file, error)) << error;
    ASSERT_TRUE(other.scene.Load(file, error)) << error;
  }

  PluginRegistry plugins;
  R3oScene scene{&plugins};
};

// Works in the test's scratch folder (where the packets' text reads keep their log) until the
// end of the scope.
class ScratchFolder {
 public:
  ScratchFolder() : _previous(std::filesystem::current_path()), _path(channelstest::ScratchFolder()) {
    std::filesystem::current_path(_path);
  }
  ~ScratchFolder() { std::filesystem::current_path(_previous); }
  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _previous, _path;
};

}  // namespace nettest
