/*
 * Connects the polling renderer to the channel's calls. A call first makes sure a renderer is
 * polling the linked generator, then takes a copy of its latest view and writes files only if the
 * block count differs from the one last handled. The polling thread never touches the files; they
 * are written inside CallChannel.
 */
#include "WaterRendererChannel.h"

#include <cstdio>

#include "PluginExport.h"
#include "SwellMaker.h"

CHANNEL_PLUGIN_ENTRY(Daz_WaterRenderer, Daz_WaterRenderer::kTypeName, Daz_WaterRenderer::kType, HostTypes::Value)

Daz_WaterRenderer::Daz_WaterRenderer() {
  SetChannelName("Water Renderer");
  CE_SetSelf(this);
  SetChildCreationCount(0);
  // The links must be created in the order of the Link enum, whose values serve as their indices.
  CreateLink(SwellMaker::kType, SwellMaker::kTypeName, "Height map generator", 1, false);
  CreateStringLink("Picture file", 1, false);
}

// Stops polling before the channel goes; the generator it polls must still exist.
Daz_WaterRenderer::~Daz_WaterRenderer() { _renderer.reset(); }

void Daz_WaterRenderer::CallChannel() {
  R3o_Channel* child = GetChild(kGenerator);
  ChannelType* type = child ? child->GetChannelType() : nullptr;
  // The type is checked before the static_cast below, which would accept any channel.
  if (!type || type->typeGuid != SwellMaker::kType) return;
  if (child != _source) {
    // A new generator: the renderer polls that one from now on.
    _renderer.reset(new WaterRenderer(static_cast<SwellMaker*>(child)));
    _renderer->Start();
    _source = child;
  }
  WaterBlockView view = _renderer->Latest();
  // Only the latest view is kept, so if the count goes from 3 to 5 between calls, block 4 is not
  // written.
  if (view.blocks == _written) return;
  _written = view.blocks;
  Write(view);
  SetFloat(static_cast<float>(_written));
}

void Daz_WaterRenderer::Write(const WaterBlockView& view) {
  std::string summary = WaterBlockSummary(view);
  std::string picture;
  // Without a picture path the summary is shown as a debug message and no file is written.
  if (!CE_CopyString(picture, kPicture) || picture.empty()) {
    ShowDebugMessage(summary.c_str(), 0);
    return;
  }
  if (!WriteWaterPicture(picture, view)) {
    ShowDebugMessage(FormatString("Water Renderer: cannot write '%s'.", picture.c_str()), 1);
    return;
  }
  std::string path = WaterSummaryPath(picture);
  FILE* file = std::fopen(path.c_str(), "w");
  // A failed open skips the print, and the file is closed below only if it was opened.
  if (!file || std::fprintf(file, "%s\n", summary.c_str()) < 0) {
    ShowDebugMessage(FormatString("Water Renderer: cannot write '%s'.", path.c_str()), 1);
  }
  if (file) std::fclose(file);
}

std::string WaterSummaryPath(const std::string& picture) {
  const std::string png = ".png";
  // The length is tested first because the subtraction would wrap for a shorter name. "sea.png"
  // gives "sea.txt", but "sea.PNG" gives "sea.PNG.txt".
  if (picture.size() >= png.size() && picture.compare(picture.size() - png.size(), png.size(), png) == 0)
    return picture.substr(0, picture.size() - png.size()) + ".txt";
  return picture + ".txt";
}
