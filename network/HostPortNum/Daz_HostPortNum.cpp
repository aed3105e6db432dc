// The port of a system-address channel as a value, at most once a frame; -1 without one.
#include <exception>
#include <string>

#include "Daz_HostLocator.h"
#include "MultiModeChannel.h"

// Gives the port of a linked address channel as a float, through a single mode with one link. A
// read refreshes the number only when CheckRenderCount allows it; otherwise it returns what the
// base value channel stored last.
class Daz_HostPortNum;
CHANNEL_CLASS_NAME(Daz_HostPortNum);

class Daz_HostPortNum : public MultiModeChannel<Daz_FloatChannel, Daz_HostPortNum> {
 public:
  // 8FD11514-1372-42EF-9D3E-5FCF5F7EE635
  static GUID TypeGuid() { return {0x8FD11514, 0x1372, 0x42EF, {0x9D, 0x3E, 0x5F, 0xCF, 0x5F, 0x7E, 0xE6, 0x35}}; }
  enum { GetPort = 0 };

  Daz_HostPortNum() {
    SetChannelName("HostPortNum");
    SetModeDescription("Value:");
    SetNamePrefix("SystemAddress ");
    SetCurrentMode(GetPort);
  }

  void InitializeModes() override {
    InitMode(GetPort);
    CreateLink(Daz_HostLocator::TypeGuid(), "HostLocator", "SystemAddress", 1, false);
    AddMode(GetPort, "GetPort", "Get Port");
  }

  void DoDependencyInit(R3o_List* list) override {
    AddDLLDepend("RakNet3DLL.dll", list);
    AddChannelGuidDepend(Daz_HostLocator::TypeGuid(), list);
  }

  float GetFloat() override {
    if (CheckRenderCount()) {
      auto* address = LinkedChannelAs<Daz_HostLocator>(GetChild(0), Daz_HostLocator::TypeGuid());
      // Starting from -1 means that a removed link replaces an earlier port, such as 60000, at the
      // next refresh.
      float v = -1;
      if (address) {
        try {
          // The conversion loses nothing: ports end at 65535 and a float holds whole numbers
          // exactly up to 16777216.
          v = static_cast<float>(address->GetPort());
        } catch (const std::exception& e) {
          ShowDebugMessage((std::string("HostPortNum->GetPort: ") + e.what()).c_str(), 1);
          v = -1;
        }
      }
      Daz_FloatChannel::SetFloat(v);
    }
    return Daz_FloatChannel::GetFloat();
  }
};

CHANNEL_PLUGIN_ENTRY(Daz_HostPortNum, "HostPortNum", Daz_HostPortNum::TypeGuid(), HostTypes::Value)
