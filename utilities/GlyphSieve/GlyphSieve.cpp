// The text channel whose wide text is one cell of a linked wide source text, chosen by row and
// column over two separators.
#include "BuiltinChannels.h"
#include "CellSelect.h"
#include "Defines/FloatToInt.h"
#include "PluginExport.h"
#include "Shared.Zurad.h"

class GlyphSieve : public Daz_StringChannel {
 public:
  // 9D143CDE-BE70-494C-BCDB-44FB30F49586; its base is the host text type.
  static GUID TypeGuid() { return {0x9D143CDE, 0xBE70, 0x494C, {0xBC, 0xDB, 0x44, 0xFB, 0x30, 0xF4, 0x95, 0x86}}; }

  GlyphSieve() {
    SetChannelName("GlyphSieve");
    SetWString(L"");
    SetChildCreationCount(0);
    const char* const texts[] = {"Source Text", "Row", "Column", "Row Seperator", "Column Seperator"};
    for (int i = 0; i < 5; ++i) {
      const bool value = i == 1 || i == 2;
      SetChildCreateType(LinkRecordFor(texts[i], value ? "Value" : "Text", value ? HostTypes::Value : HostTypes::Text, i),
                         i);
    }
  }

  void CallChannel() override { GetWString(); }
  // Recomputed once per render pass.
  wchar_t* GetWString() override {
    if (CheckRenderCount()) Recompute();
    return Daz_StringChannel::GetWString();
  }
  // Only the host's channel data: the cell is not saved.
  bool SaveChannel(R3oFileSaver& saver) override { return R3o_Channel::SaveChannel(saver); }
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override {
    return R3o_Channel::LoadChannel(loader, group);
  }

 private:
  Daz_StringChannel* WideText(int link) {
    auto* text = LinkedChannelAs<Daz_StringChannel>(GetChild(link), HostTypes::Text);
    return text && text->GetIfUseWChar() ? text : nullptr;
  }
  int Number(int link) {
    auto* value = LinkedChannelAs<Daz_FloatChannel>(GetChild(link), HostTypes::Value);
    return value ? CoreFramework::FloatToInt(value->GetFloat()) : 0;
  }
  // Without a wide source or wide separators the cell stays as it was.
  void Recompute() {
    Daz_StringChannel* source = WideText(0);
    Daz_StringChannel* rows = WideText(3);
    Daz_StringChannel* columns = WideText(4);
    if (!source || !rows || !columns || !rows->GetWString() || !columns->GetWString()) return;
    const wchar_t* text = source->GetWString();
    const std::wstring all = text ? text : L"";
    const CellRange range = FindCell(all, rows->GetWString(), columns->GetWString(), Number(1), Number(2));
    SetWString(CellText(all, range).c_str());
  }
};

CHANNEL_PLUGIN_ENTRY(GlyphSieve, "GlyphSieve", GlyphSieve::TypeGuid(), HostTypes::Text)
