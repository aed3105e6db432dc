/*
 * Feeds a linked texture from the picture that a linked text names. A call fetches both links
 * afresh, ResolvePath joins the name to the group file's folder, and the texture's own loader does
 * the rest. No path is kept between calls, so saving and loading pass straight to the base class.
 */
#include "PictureIngest.h"

#include <cstring>

#include "DeviceChannels.h"
#include "Shared.Zurad.h"

PictureIngest::PictureIngest() {
  SetChannelName("PictureIngest");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("texture to save", "Texture", HostTypes::Texture, TextureLink), TextureLink);
  ChildCreation file =
      LinkRecordFor("file (bmp jpg tga png dds ppm dib hdr pfm)", "Text", HostTypes::Text, FileLink, 2);
  file.flag2 = 1;
  SetChildCreateType(file, FileLink);
}

bool PictureIngest::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool PictureIngest::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

std::string PictureIngest::ResolvePath(const char* name, const char* groupFile) {
  std::string path;
  // A drive, or on this system a name from the root, is taken whole.
  if (std::strchr(name, ':') || name[0] == '/') {
    path = name;
  } else {
    // A null or empty group file falls back to the root, so grass.png becomes c:\grass.png.
    const std::string group = groupFile && *groupFile ? groupFile : "c:\\";
    const size_t cut = group.find_last_of("\\/");
    // A group file without a folder part: the name alone.
    path = (cut == std::string::npos ? std::string() : group.substr(0, cut + 1)) + name;
  }
  // A path of 255 characters still passes; from 256 on the empty result makes CallChannel skip the
  // load.
  return path.size() > kMaxPath ? std::string() : path;
}

void PictureIngest::CallChannel() {
  R3o_Channel* textureChild = GetChild(TextureLink);
  R3o_Channel* fileChild = GetChild(FileLink);
  if (!textureChild || !fileChild) return;
  auto* texture = dynamic_cast<Daz_DX8_Texture*>(textureChild);
  auto* file = dynamic_cast<Daz_StringChannel*>(fileChild);
  const char* name = file ? file->GetString() : nullptr;
  if (!texture || !name) return;
  const R3o_ChannelGroup* group = GetChannelGroup();
  const std::string path = ResolvePath(name, group ? group->GetFileName() : nullptr);
  if (!path.empty()) texture->LoadTextureFromFile(path.c_str());
}

CHANNEL_PLUGIN_ENTRY(PictureIngest, "PictureIngest", PictureIngest::TypeGuid(), PictureIngest::TypeGuid())
