// A peer's incoming password as a text, at most once a frame. The password is a secret: it
// lives in a buffer of the channel's own (wiped when replaced and at the end), never in the
// host's text, which the scene file saves, and never in a message.
#include <cstring>
#include <string>
#include <vector>

#include "Daz_NetNode.h"
#include "MultiModeChannel.h"

class Daz_NetChatter;
CHANNEL_CLASS_NAME(Daz_NetChatter);

class Daz_NetChatter : public MultiModeChannel<Daz_StringChannel, Daz_NetChatter> {
 public:
  // C38482EF-F0B8-46A0-ADC1-F02FA99B0C40
  static GUID TypeGuid() { return {0xC38482EF, 0xF0B8, 0x46A0, {0xAD, 0xC1, 0xF0, 0x2F, 0xA9, 0x9B, 0x0C, 0x40}}; }
  enum { GetIncomingPassword = 0 };

  Daz_NetChatter() {
    SetChannelName("NetChatter");
    SetModeDescription("Text:");
    SetNamePrefix("RakPeer ");
    SetCurrentMode(GetIncomingPassword);
  }
  Daz_NetChatter(const Daz_NetChatter& other) : MultiModeChannel(other), _secret(other._secret), _has(other._has) {}
  Daz_NetChatter& operator=(const Daz_NetChatter&) = delete;
  ~Daz_NetChatter() override { Wipe(); }

  void InitializeModes() override {
    InitMode(GetIncomingPassword);
    CreateLink(Daz_NetNode::TypeGuid(), "NetNode", "Peer", 1, false);
    AddMode(GetIncomingPassword, "GetIncomingPassword", "Get Incoming Password");
  }

  void DoDependencyInit(R3o_List* list) override {
    AddDLLDepend("RakNet3DLL.dll", list);
    AddChannelGuidDepend(Daz_NetNode::TypeGuid(), list);
  }

  char* GetString() override {
    if (CheckRenderCount()) {
      auto* peer = LinkedChannelAs<Daz_NetNode>(GetChild(0), Daz_NetNode::TypeGuid());
      Wipe();
      if (peer) {
        std::string password = peer->GetIncomingPassword();
        _secret.assign(password.begin(), password.end());
        _secret.push_back('\0');
        _has = true;
        WipeText(password);
      }
    }
    return _has ? _secret.data() : nullptr;
  }

 private:
  static void WipeText(std::string& text) {
    volatile char* p = text.empty() ? nullptr : &text[0];
    for (size_t i = 0; p && i < text.size(); ++i) p[i] = 0;
  }
  void Wipe() {
    volatile char* p = _secret.empty() ? nullptr : _secret.data();
    for (size_t i = 0; p && i < _secret.size(); ++i) p[i] = 0;
    _secret.clear();
    _has = false;
  }

  std::vector<char> _secret;
  bool _has = false;
};

CHANNEL_PLUGIN_ENTRY(Daz_NetChatter, "NetChatter", Daz_NetChatter::TypeGuid(), HostTypes::Text)
