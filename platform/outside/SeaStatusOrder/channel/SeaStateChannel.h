// The ocean state over a SwellMaker's ocean, for scenes: each call advances the ocean-state
// clock by the frame time and, when the generator has a new block, copies it through the
// generator's exported getters, acknowledges it and makes it the ocean-state surface. Its
// value is 1 while it holds a block, 0 before.
#pragma once
#include <memory>

#include "BuiltinChannels.h"
#include "CTidewellData.h"
#include "ChannelExtension.h"
#include "PluginExport.h"

class SwellMaker;
class Daz_SeaState;
CHANNEL_CLASS_NAME(Daz_SeaState);

class PLUGIN_EXPORT Daz_SeaState : public ChannelExtension<Daz_SeaState>, public Daz_FloatChannel {
 public:
  static constexpr const char* kTypeName = "Sea State";
  static constexpr GUID kType = {0x3E8B5C41, 0x7A2D, 0x4C19, {0x9F, 0x63, 0x1B, 0xD4, 0x08, 0xA7, 0x5E, 0x92}};
  enum Link : unsigned { kGenerator, kWaveHeight, kLevel, kFrameTime };

  Daz_SeaState();
  ~Daz_SeaState() override;
  Daz_SeaState(const Daz_SeaState&) = delete;
  Daz_SeaState& operator=(const Daz_SeaState&) = delete;

  void CallChannel() override;

  double Clock() const { return _clock; }
  const SwellBlock* Block() const { return _block.get(); }

 private:
  // The generator's block as its getters give it; null when it cannot be taken.
  static std::shared_ptr<SwellBlock> Copy(SwellMaker& generator);

  std::shared_ptr<const SwellBlock> _block;
  // What the ocean-state surface was last made of.
  std::shared_ptr<const SwellBlock> _surface;
  float _waveHeight = 0, _level = 0;
  double _clock = 0;
};
