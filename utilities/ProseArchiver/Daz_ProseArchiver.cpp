// Writes the text of one link into the file named by another, creating the file's folder
// first (one level). Silent: it has no value through which to report.
#include <cstdio>
#include <string>

#include "BuiltinChannels.h"
#include "PluginExport.h"
#include "Shared.Zurad.h"
#include "windows.h"

class Daz_ProseArchiver : public R3o_Channel {
 public:
  // 88C7EBC6-660C-4F98-8221-C5302ECF4F1E, its own base.
  static GUID TypeGuid() { return {0x88C7EBC6, 0x660C, 0x4F98, {0x82, 0x21, 0xC5, 0x30, 0x2E, 0xCF, 0x4F, 0x1E}}; }

  Daz_ProseArchiver() {
    SetChannelName("ProseArchiver");
    SetChildCreationCount(0);
    SetChildCreateType(LinkRecordFor("Path", "Text", HostTypes::Text, 0), 0);
    SetChildCreateType(LinkRecordFor("Text", "Text", HostTypes::Text, 1), 1);
  }
  void DoDependencyInit(R3o_List* list) override { AddChannelGuidDepend(HostTypes::Text, list); }

  void CallChannel() override {
    if (!CheckRenderCount()) return;
    const char* path = TextOf(0);
    const char* text = TextOf(1);
    if (!path || !text) return;
    const std::string file(path);
    // The folder part ends at the last backslash; a failure shows when the file is opened.
    const size_t slash = file.rfind('\\');
    if (slash != std::string::npos) CreateDirectoryA(file.substr(0, slash).c_str(), nullptr);
    std::string local = file;
    for (char& c : local)
      if (c == '\\') c = '/';
    FILE* out = std::fopen(local.c_str(), "wb");
    if (!out) return;
    // Text mode as the original's run-time writes it: "\n" becomes CR LF.
    for (const char* p = text; *p; ++p) {
      if (*p == '\n') std::fputc('\r', out);
      std::fputc(*p, out);
    }
    std::fclose(out);
  }

 private:
  const char* TextOf(int link) {
    auto* child = LinkedChannelAs<Daz_StringChannel>(GetChild(link), HostTypes::Text);
    return child ? child->GetString() : nullptr;
  }
};

CHANNEL_PLUGIN_ENTRY(Daz_ProseArchiver, "ProseArchiver", Daz_ProseArchiver::TypeGuid(), Daz_ProseArchiver::TypeGuid())
