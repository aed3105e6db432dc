// The renderer stand-in as a channel, for scenes: linked to a SwellMaker channel, it starts the
// renderer on its first call; on later calls it writes each new block the renderer took as a
// PNG picture of its key frames (link "Picture file") with a one-line summary beside it (the
// same name ending in ".txt"). Its value is the number of blocks written.
#pragma once
#include <memory>
#include <string>

#include "BuiltinChannels.h"
#include "ChannelExtension.h"
#include "WaterRenderer.h"

class Daz_WaterRenderer;
CHANNEL_CLASS_NAME(Daz_WaterRenderer);

class Daz_WaterRenderer : public ChannelExtension<Daz_WaterRenderer>, public Daz_FloatChannel {
 public:
  static constexpr const char* kTypeName = "Water Renderer";
  static constexpr GUID kType = {0x5A1C7E20, 0x3B9D, 0x4F61, {0x8E, 0x2A, 0x9C, 0x04, 0xD7, 0xB3, 0xE6, 0x15}};
  enum Link : unsigned { kGenerator, kPicture };

  Daz_WaterRenderer();
  ~Daz_WaterRenderer() override;
  Daz_WaterRenderer(const Daz_WaterRenderer&) = delete;
  Daz_WaterRenderer& operator=(const Daz_WaterRenderer&) = delete;

  void CallChannel() override;

 private:
  void Write(const WaterBlockView& view);

  std::unique_ptr<WaterRenderer> _renderer;
  R3o_Channel* _source = nullptr;
  unsigned _written = 0;
};

// The summary's file beside a picture: ".png" replaced by ".txt", or ".txt" appended.
std::string WaterSummaryPath(const std::string& picture);
