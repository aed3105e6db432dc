/*
 * Feeds the shared ocean state from a linked generator. Each call moves the clock on, takes a
 * changed block through Copy, then hands block, wave height and level to CTidewellData if one of
 * them differs from what was last accepted. The surface and clock are static there, so they are
 * shared beyond this channel.
 */
#include "SeaStateChannel.h"

#include <cmath>

#include "Defines/FloatToInt.h"
#include "PluginExport.h"
#include "SwellMaker.h"

CHANNEL_PLUGIN_ENTRY(Daz_SeaState, Daz_SeaState::kTypeName, Daz_SeaState::kType, HostTypes::Value)

namespace {
// Larger sides or key-frame counts than a generator makes are taken as a broken block.
const int kMaxSide = 65536;
const int kMaxKeyFrames = 65536;
}  // namespace

Daz_SeaState::Daz_SeaState() {
  SetChannelName("Sea State");
  CE_SetSelf(this);
  SetChildCreationCount(0);
  CreateLink(SwellMaker::kType, SwellMaker::kTypeName, "Height map generator", 1, false);
  CreateValueLink("Wave height (m)");
  CreateValueLink("Level (m)");
  CreateValueLink("Frame time (s)");
}

// The surface goes back to calm water with the channel that set it.
Daz_SeaState::~Daz_SeaState() {
  // _surface is set once SetSwell has accepted a block, so a channel that set no swell leaves the
  // shared surface alone.
  if (_surface) CTidewellData::SetFlat(0.0f);
}

void Daz_SeaState::CallChannel() {
  float frameTime = 0;
  // The clock is a running sum, so a single NaN or infinite frame time would spoil it for good.
  if (CE_GetValue(frameTime, kFrameTime) && std::isfinite(frameTime)) _clock += frameTime;
  CTidewellData::SetTime(_clock);

  R3o_Channel* child = GetChild(kGenerator);
  ChannelType* type = child ? child->GetChannelType() : nullptr;
  // The type is compared first because the static_cast below checks nothing itself.
  if (type && type->typeGuid == SwellMaker::kType) {
    auto* generator = static_cast<SwellMaker*>(child);
    if (generator->extIsChanged()) {
      std::shared_ptr<SwellBlock> block = Copy(*generator);
      // Acknowledged after the copy and even when Copy returned null; the previous block then
      // stays in use.
      generator->extResetChanged();
      if (block) _block = block;
    }
  }

  float waveHeight = 0, level = 0;
  CE_GetValue(waveHeight, kWaveHeight);
  CE_GetValue(level, kLevel);
  if (_block && (_block != _surface || waveHeight != _waveHeight || level != _level) &&
      CTidewellData::SetSwell(_block, waveHeight, level)) {
    // Recorded after success alone, so a refused swell is offered again on the next call.
    // Comparing pointers is enough to see a new block, as Copy allocates a fresh one for each
    // change.
    _surface = _block;
    _waveHeight = waveHeight, _level = level;
  }
  SetFloat(_block ? 1.0f : 0.0f);
}

std::shared_ptr<SwellBlock> Daz_SeaState::Copy(SwellMaker& generator) {
  // The pointer is taken anew for every change; the dimensions describe that block.
  const uint16_t* map = generator.extGetHeightMap();
  const int n = CoreFramework::FloatToInt(generator.extGetDimmensions());
  const int k = CoreFramework::FloatToInt(generator.extGetKeyFrameCount());
  if (!map || n < 1 || n > kMaxSide || k < 1 || k > kMaxKeyFrames) return nullptr;
  auto block = std::make_shared<SwellBlock>();
  block->n = static_cast<unsigned>(n);
  block->k = static_cast<unsigned>(k);
  block->scale = generator.extGetScale();
  block->loopTime = generator.extGetLoopingTime();
  // Widened before multiplying, since 65536 x 65536 already exceeds an int. A block of 256 x 256
  // samples with 4 key frames copies 262144 codes.
  block->codes.assign(map, map + static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(k));
  return block->Usable() ? block : nullptr;
}
