// A bit stream's bits used, bytes used or read offset as a value, at most once a frame.
#include "Daz_WireBuffer.h"
#include "MultiModeChannel.h"

// Declared ahead so that the macro below can name the class before its definition.
class Daz_WireScalar;
CHANNEL_CLASS_NAME(Daz_WireScalar);

class Daz_WireScalar : public MultiModeChannel<Daz_FloatChannel, Daz_WireScalar> {
 public:
  // 6589A1FA-C7CF-4AA9-9711-DFCFE6A57E11
  static GUID TypeGuid() { return {0x6589A1FA, 0xC7CF, 0x4AA9, {0x97, 0x11, 0xDF, 0xCF, 0xE6, 0xA5, 0x7E, 0x11}}; }
  enum { GetNumberOfBitsUsed = 0, GetNumberOfBytesUsed = 1, GetReadOffset = 2 };

  Daz_WireScalar() {
    SetChannelName("WireScalar");
    SetModeDescription("Value:");
    SetNamePrefix("BitStream ");
    SetCurrentMode(GetNumberOfBitsUsed);
  }

  void InitializeModes() override {
    const struct {
      unsigned mode;
      const char* shortName;
      const char* name;
    } modes[] = {{GetNumberOfBitsUsed, "GetNumberOfBitsUsed", "Get Number of Bits Used"},
                 {GetNumberOfBytesUsed, "GetNumberOfBytesUsed", "Get Number of Bytes Used"},
                 {GetReadOffset, "GetReadOffset", "Get Read Offset"}};
    for (const auto& m : modes) {
      InitMode(m.mode);
      // Every mode has the same single link, a bit stream at child 0, so GetFloat can read that
      // child without looking at the mode first.
      CreateLink(Daz_WireBuffer::TypeGuid(), "WireBuffer", "BitStream", 1, false);
      AddMode(m.mode, m.shortName, m.name);
    }
  }

  void DoDependencyInit(R3o_List* list) override {
    AddDLLDepend("RakNet3DLL.dll", list);
    AddChannelGuidDepend(Daz_WireBuffer::TypeGuid(), list);
  }

  float GetFloat() override {
    // When this is false the value stored earlier is returned, even if the stream has changed
    // since.
    if (CheckRenderCount()) {
      auto* stream = LinkedChannelAs<Daz_WireBuffer>(GetChild(0), Daz_WireBuffer::TypeGuid());
      // Stays -1 when no bit stream is linked, which keeps that case apart from an empty stream's
      // 0.
      float v = -1;
      if (stream) {
        switch (GetCurrentMode()) {
          // A float is exact up to 16777216, so larger counts are rounded: 16777217 bits read as
          // 16777216.
          case GetNumberOfBitsUsed: v = static_cast<float>(stream->GetNumberOfBitsUsed()); break;
          case GetNumberOfBytesUsed: v = static_cast<float>(stream->GetNumberOfBytesUsed()); break;
          case GetReadOffset: v = static_cast<float>(stream->GetReadOffset()); break;
        }
      }
      // The base class is named on purpose here and in the return: an unqualified GetFloat would
      // call this override again without end.
      Daz_FloatChannel::SetFloat(v);
    }
    return Daz_FloatChannel::GetFloat();
  }
};

CHANNEL_PLUGIN_ENTRY(Daz_WireScalar, "WireScalar", Daz_WireScalar::TypeGuid(), HostTypes::Value)
